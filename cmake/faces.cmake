# A library's face: the few headers of its folder that other code may include.
#
# galvorine_face(TARGET PREFIX HEADER...) links each HEADER of the current folder
# into build/faces/TARGET/PREFIX/ and puts build/faces/TARGET on the include path of
# TARGET and of whoever links it, so they include "PREFIX/header.h". Nothing else of
# the folder is on anyone's include path: its sources include their own folder's
# internal headers by their bare names ("vga_internal.h"), which only works from
# inside the folder. A header that is not in a face cannot be included from another
# library at all, whatever the include line says.
function(galvorine_face target prefix)
  set(root ${CMAKE_BINARY_DIR}/faces/${target})
  file(REMOVE_RECURSE ${root}/${prefix})
  file(MAKE_DIRECTORY ${root}/${prefix})
  foreach(header IN LISTS ARGN)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${prefix}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
