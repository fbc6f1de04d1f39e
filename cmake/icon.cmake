# The application icon is drawn once, as SVG; every bitmap the builds need is rendered from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(MACHPARAM_ICON_SVG ${PROJECT_SOURCE_DIR}/src/app/resources/machparam.svg)
# The sizes of the hicolor theme that desktops look up for an application.
set(MACHPARAM_ICON_SIZES 16 22 24 32 48 64 128 256)

# Sets out_var to the PNG of the icon at size by size pixels, rendered at build time.
function(machparam_icon_png size out_var)
  set(dir ${PROJECT_BINARY_DIR}/icons/${size}x${size})
  set(png ${dir}/machparam.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${MACHPARAM_ICON_SVG}
    DEPENDS ${MACHPARAM_ICON_SVG}
    VERBATIM)
  set(${out_var} ${png} PARENT_SCOPE)
endfunction()

# Sets out_var to a Windows icon file holding the icon at the sizes Windows asks for at 96 and
# 120 pixels per inch, and a 256-pixel one (stored as PNG) for the file manager's large views.
function(machparam_icon_ico out_var)
  find_program(ICOTOOL icotool REQUIRED)
  set(ico ${PROJECT_BINARY_DIR}/icons/machparam.ico)
  set(bitmaps)
  foreach(size 16 20 24 32 40 48 64)
    machparam_icon_png(${size} png)
    list(APPEND bitmaps ${png})
  endforeach()
  machparam_icon_png(256 large)
  add_custom_command(
    OUTPUT ${ico}
    COMMAND ${ICOTOOL} --create --output=${ico} ${bitmaps} --raw=${large}
    DEPENDS ${bitmaps} ${large}
    VERBATIM)
  set(${out_var} ${ico} PARENT_SCOPE)
endfunction()

# Sets out_var to the pixels of the PNG image png as an X window's icon property holds them
# (cmake/icon_pixels.cpp), decoded by a tool that the build makes and runs on its own machine.
function(machparam_icon_pixels png out_var)
  if(NOT TARGET icon_pixels)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
    add_executable(icon_pixels ${PROJECT_SOURCE_DIR}/cmake/icon_pixels.cpp)
    target_link_libraries(icon_pixels PRIVATE PkgConfig::GDK_PIXBUF)
    # A tool of the build, not part of what the sanitizer presets check.
    target_compile_options(icon_pixels PRIVATE -fno-sanitize=all)
    target_link_options(icon_pixels PRIVATE -fno-sanitize=all)
  endif()
  get_filename_component(name ${png} NAME_WE)
  get_filename_component(dir ${png} DIRECTORY)
  set(pixels ${dir}/${name}.argb)
  add_custom_command(
    OUTPUT ${pixels}
    COMMAND icon_pixels ${png} ${pixels}
    DEPENDS icon_pixels ${png}
    VERBATIM)
  set(${out_var} ${pixels} PARENT_SCOPE)
endfunction()
