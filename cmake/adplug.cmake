# AdPlug's OPL emulators (Nuked OPL3, the MAME YM3812, DOSBox's "woody") as one target,
# galvorine_adplug, whichever way the build gets them: on the desktop the installed
# library, found by pkg-config; for the page the same emulators compiled from Debian's
# source package of it (`apt-get source adplug`, which web/build.sh fetches), since
# there is no WebAssembly library to link. Either way the chip's sources include them
# as <adplug/NAME.h>.
if(NOT EMSCRIPTEN)
  pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
  add_library(galvorine_adplug INTERFACE)
  target_link_libraries(galvorine_adplug INTERFACE PkgConfig::ADPLUG)
  return()
endif()

set(ADPLUG_SOURCE_DIR "" CACHE PATH "Debian's AdPlug source (apt-get source adplug), its top folder")
if(NOT EXISTS "${ADPLUG_SOURCE_DIR}/src/nukedopl.c")
  message(FATAL_ERROR "ADPLUG_SOURCE_DIR must name an AdPlug source tree (web/build.sh fetches one)")
endif()

# The source's own folder, seen as the installed package's include folder.
set(adplug_include "${CMAKE_BINARY_DIR}/adplug-include")
file(MAKE_DIRECTORY "${adplug_include}")
file(CREATE_LINK "${ADPLUG_SOURCE_DIR}/src" "${adplug_include}/adplug" SYMBOLIC)

# Only the emulators the desktop uses. Not our code: no warnings asked of it.
add_library(galvorine_adplug STATIC
  "${ADPLUG_SOURCE_DIR}/src/nukedopl.c"
  "${ADPLUG_SOURCE_DIR}/src/fmopl.c"
  "${ADPLUG_SOURCE_DIR}/src/emuopl.cpp"
  "${ADPLUG_SOURCE_DIR}/src/woodyopl.cpp")
target_include_directories(galvorine_adplug SYSTEM PUBLIC "${adplug_include}")
target_include_directories(galvorine_adplug PRIVATE "${ADPLUG_SOURCE_DIR}/src")
target_compile_options(galvorine_adplug PRIVATE -w)
