# Read by cpack before it builds a package. The package's Depends: line comes from
# dpkg-shlibdeps, which looks up, with the file utility, which libraries the program
# links; without them CPack would build a package that depends on nothing. So the
# Debian package is refused in one line instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(GALVORINE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(GALVORINE_FILE file)
  if(NOT GALVORINE_DPKG_SHLIBDEPS OR NOT GALVORINE_FILE)
    message(FATAL_ERROR "cpack: the Debian package needs dpkg-shlibdeps and file to find its "
                        "dependencies: apt-get install dpkg-dev file")
  endif()
endif()
