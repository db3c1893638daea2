# Read by cpack before it builds the Debian package (CPACK_PROJECT_CONFIG_FILE).
# The package's Depends come from dpkg-shlibdeps run here on the built
# executable and window module. cpack's own run of it is left off because it
# also adds ldconfig maintainer scripts for any shared object under /usr/lib,
# and the window module, loaded by path, is none of the search path's libraries.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work ${CPACK_REELWRIGHT_BUILD_DIR}/shlibdeps)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "")
execute_process(COMMAND dpkg-shlibdeps -O ${CPACK_REELWRIGHT_BINARIES}
                WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE found ERROR_VARIABLE errors RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${work})
if(NOT rc EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
