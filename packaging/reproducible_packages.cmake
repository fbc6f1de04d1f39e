# Run by cpack after it has made the packages. The .deb comes out with its entries sorted and
# owned by root; a .zip is rewritten to be alike.
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.zip$")
    execute_process(COMMAND "${CPACK_MACHPARAM_PYTHON}" -B
                            "${CPACK_MACHPARAM_SOURCE_DIR}/packaging/reproducible_zip.py" "${file}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
