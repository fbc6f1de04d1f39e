# The application icon is drawn once, as SVG; every bitmap the builds need is rendered from it,
# then stored as small as PNG allows without reducing it from 8-bit RGBA (which Windows' icon
# directory would then name a palette icon): the smaller image also decodes in about 60 % of
# the time at the GTK build's start.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(OPTIPNG optipng REQUIRED)

set(MACHPARAM_ICON_SVG ${PROJECT_SOURCE_DIR}/src/app/resources/machparam.svg)
# The sizes of the hicolor theme that desktops look up for an application.
set(MACHPARAM_ICON_SIZES 16 22 24 32 48 64 128 256)

# Sets out_var to the PNG of the icon at size by size pixels, rendered at build time.
function(machparam_icon_png size out_var)
  set(dir ${PROJECT_BINARY_DIR}/icons/${size}x${size})
  set(png ${dir}/machparam.png)
  set(drawn ${dir}/drawn.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${drawn} ${MACHPARAM_ICON_SVG}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${png}
    COMMAND ${OPTIPNG} -quiet -o2 -strip all -nx -out ${png} ${drawn}
    DEPENDS ${MACHPARAM_ICON_SVG}
    VERBATIM)
  set(${out_var} ${png} PARENT_SCOPE)
endfunction()

# Sets out_var to a Windows icon file holding the icon at the sizes Windows asks for at 96 and
# 120 pixels per inch, and a 256-pixel one for the file manager's large views. Every image is
# stored as its PNG, which Windows reads in icons since Vista (the program asks for 7 or later):
# a third of the bitmaps' size.
function(machparam_icon_ico out_var)
  find_program(ICOTOOL icotool REQUIRED)
  set(ico ${PROJECT_BINARY_DIR}/icons/machparam.ico)
  set(pngs)
  set(raw)
  foreach(size 16 20 24 32 40 48 64 256)
    machparam_icon_png(${size} png)
    list(APPEND pngs ${png})
    list(APPEND raw --raw=${png})
  endforeach()
  add_custom_command(
    OUTPUT ${ico}
    COMMAND ${ICOTOOL} --create --output=${ico} ${raw}
    DEPENDS ${pngs}
    VERBATIM)
  set(${out_var} ${ico} PARENT_SCOPE)
endfunction()
