# cmake -DTARGET=name -DSOURCE=root -DBUILD=build -DFOLDERS=a|b|... -P include_path_check.cmake
#
# Fails naming the folder when one of TARGET's include folders is the source tree,
# a folder inside it (other than the build folder's), or a folder above it: from any
# of these, an internal header is one path away.
string(REPLACE "|" ";" folders "${FOLDERS}")
foreach(folder IN LISTS folders)
  cmake_path(IS_PREFIX folder "${SOURCE}" NORMALIZE above_or_root)
  cmake_path(IS_PREFIX SOURCE "${folder}" NORMALIZE inside_source)
  cmake_path(IS_PREFIX BUILD "${folder}" NORMALIZE inside_build)
  if(above_or_root OR (inside_source AND NOT inside_build))
    message(FATAL_ERROR "${TARGET} has ${folder} on its include path: a folder of the source "
                        "tree reaches every header in it, internal ones too; link the "
                        "library's face instead")
  endif()
endforeach()
