# cmake -DSOURCE=root -P include_climb_check.cmake
#
# Fails naming the line when a source of the demo, the platform, the program, the tools
# or the page includes a header by a path that climbs out of its own folder
# ("../pc/vga_internal.h"): a quoted include is looked for beside the file first, so
# such a path reaches past every face whatever the include path holds.
set(climbs)
foreach(folder driver logo effects music platform program tools web)
  file(GLOB_RECURSE sources "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name "${SOURCE}" "${source}")
      list(APPEND climbs "${name}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(climbs)
  list(JOIN climbs "\n  " shown)
  message(FATAL_ERROR "an include climbs out of its folder, past the faces:\n  ${shown}")
endif()
