# The hardening a distribution builds its packages with (Debian's `hardening=+all`), in every
# build a user or a release makes; the sanitizer and fuzz presets turn it off, since their
# instrumentation replaces the checked string functions and the stack checks.
option(MACHPARAM_HARDENING "Build with the distribution's hardening flags" ON)

if(MACHPARAM_HARDENING AND NOT MSVC)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong;-Wformat;-Werror=format-security>")
  if(WIN32)
    # mingw-w64's stack protector lives in libssp, which the static link takes in.
    add_link_options(-fstack-protector-strong)
  else()
    add_compile_options(
      "$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-clash-protection;-fcf-protection>"
      # The checked functions need the optimiser; a debug build would only warn about them.
      "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()

# The compilers' version strings (.comment) say nothing a user's machine needs; a shipped
# Linux program goes without them, as a distribution's packages do.
function(machparam_drop_comment target)
  if(NOT WIN32 AND CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
                       VERBATIM)
  endif()
endfunction()

# Points the Windows image's load-configuration directory at the structure the Win32 widget set
# puts in its .loadcfg section (dll_search_win32.cpp), which this linker does not do itself.
function(machparam_set_load_config target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/pe_load_config.py
                             $<TARGET_FILE:${target}>
                     VERBATIM)
endfunction()
