# The Windows executable's icon, in one place so that its source can change.
#
# Included, it defines machparam_windows_icon(<target> <icon file> <resource name>), which
# builds the icon resource into the target. Run with -P, it writes a resource script holding
# the text icon ICON as a Windows icon resource named NAME: one 32-bit image with alpha
# (RT_ICON 1) and its directory (RT_GROUP_ICON). The text format is the one ui::ParseIcon
# reads: "size W H", "color S RRGGBB|none", "pixels", then H rows of W symbols.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(machparam_windows_icon target icon name)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_icon.rc)
    add_custom_command(
      OUTPUT ${rc}
      COMMAND ${CMAKE_COMMAND} -DICON=${icon} -DNAME=${name} -DOUTPUT=${rc}
              -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      DEPENDS ${icon} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      VERBATIM)
    target_sources(${target} PRIVATE ${rc})
  endfunction()
  return()
endif()

file(READ "${ICON}" text)
string(REPLACE "\r" "" text "${text}")
# Escape list separators so that every line survives as one list element.
string(REPLACE ";" "\\;" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(width 0)
set(rows)
set(in_pixels FALSE)
foreach(line IN LISTS lines)
  if(in_pixels)
    if(NOT line STREQUAL "")
      list(APPEND rows "${line}")
    endif()
  elseif(line MATCHES "^[ \t]*size[ \t]+([0-9]+)[ \t]+([0-9]+)")
    set(width ${CMAKE_MATCH_1})
    set(height ${CMAKE_MATCH_2})
  elseif(line MATCHES "^[ \t]*color[ \t]+(.)[ \t]+([0-9A-Fa-f]+|none)")
    string(HEX "${CMAKE_MATCH_1}" symbol)
    if(CMAKE_MATCH_2 STREQUAL "none")
      set(colour_${symbol} "0x00000000")
    else()
      set(colour_${symbol} "0xFF${CMAKE_MATCH_2}")
    endif()
  elseif(line MATCHES "^[ \t]*pixels")
    set(in_pixels TRUE)
  endif()
endforeach()
list(LENGTH rows row_count)
if(width EQUAL 0 OR NOT row_count EQUAL height)
  message(FATAL_ERROR "${ICON}: expected size and ${height} pixel rows")
endif()

# Rows bottom-up, as a device-independent bitmap stores them; the AND mask marks transparency.
math(EXPR mask_words "(${width} + 31) / 32")
set(pixels "")
set(mask "")
foreach(y RANGE 1 ${height})
  math(EXPR index "${height} - ${y}")
  list(GET rows ${index} row)
  set(words)
  foreach(w RANGE 1 ${mask_words})
    list(APPEND words 0)
  endforeach()
  math(EXPR last "${width} - 1")
  foreach(x RANGE 0 ${last})
    string(SUBSTRING "${row}" ${x} 1 c)
    string(HEX "${c}" symbol)
    if(NOT DEFINED colour_${symbol})
      message(FATAL_ERROR "${ICON}: symbol \"${c}\" has no color")
    endif()
    string(APPEND pixels " ${colour_${symbol}}L,")
    if(colour_${symbol} STREQUAL "0x00000000")
      math(EXPR w "${x} / 32")
      math(EXPR bit "(${x} % 32) / 8 * 8 + 7 - ${x} % 8")
      list(GET words ${w} value)
      math(EXPR value "${value} | (1 << ${bit})")
      list(REMOVE_AT words ${w})
      list(INSERT words ${w} ${value})
    endif()
  endforeach()
  foreach(value IN LISTS words)
    string(APPEND mask " ${value}L,")
  endforeach()
  string(APPEND pixels "\n")
endforeach()

math(EXPR double_height "${height} * 2")
math(EXPR image_bytes "${width} * ${height} * 4 + ${mask_words} * 4 * ${height}")
math(EXPR total_bytes "40 + ${image_bytes}")
math(EXPR size_word "(${width} % 256) | ((${height} % 256) << 8)")
math(EXPR total_low "${total_bytes} % 65536")
math(EXPR total_high "${total_bytes} / 65536")
string(REGEX REPLACE ",$" "" mask "${mask}")

file(WRITE "${OUTPUT}" "// Generated from ${ICON}.
1 3
{
  40L, ${width}L, ${double_height}L, 0x00200001L, 0L, ${image_bytes}L, 0L, 0L, 0L, 0L,
${pixels}${mask}
}
${NAME} 14
{
  0, 1, 1, ${size_word}, 0, 1, 32, ${total_low}, ${total_high}, 1
}
")
