# What `cmake --install` puts under the prefix, and the Debian package made
# of the same tree (`cpack -G DEB` in the build folder).
#
#   bin/reelwright
#   lib/reelwright/reelwright-window.so   found from bin/ by the executable itself
#   share/applications/com.reelwright.app.desktop
#   share/metainfo/com.reelwright.app.metainfo.xml
#   share/icons/hicolor/<n>x<n>/apps/com.reelwright.app.png
#   share/man/man1/reelwright.1.gz
#   share/doc/reelwright/copyright, changelog.gz
#
# The executable looks for its window module in ../lib/reelwright/ relative to
# its own folder (application/window_loader.cpp), so these two places are
# fixed here rather than taken from GNUInstallDirs, whose lib folder is
# multiarch on a /usr prefix.
set(REELWRIGHT_APP_ID com.reelwright.app)

install(TARGETS reelwright RUNTIME DESTINATION bin)
if(TARGET reelwright_window)
  install(TARGETS reelwright_window LIBRARY DESTINATION lib/reelwright)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${REELWRIGHT_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${REELWRIGHT_APP_ID}.metainfo.xml DESTINATION share/metainfo)
# The sizes scripts/make_icons.py renders.
file(GLOB icon_files ${CMAKE_SOURCE_DIR}/application/icons/icon-*.png)
foreach(icon IN LISTS icon_files)
  string(REGEX REPLACE ".*icon-([0-9]+)\\.png$" "\\1" size ${icon})
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${REELWRIGHT_APP_ID}.png)
endforeach()

# The manual page, the changelog and the copyright file, made when installing:
# the copyright file is read from what the finished build ships (the page's
# npm packages, Ninja's records of the headers compiled in), so it cannot
# fall behind. packaging/copyright.py says what it lists.
find_program(PYTHON3 python3 REQUIRED)
find_program(GZIP gzip REQUIRED)
set(shipped_targets "$<TARGET_FILE:reelwright>")
set(page_packages "")
if(TARGET reelwright_window)
  string(APPEND shipped_targets ";$<TARGET_FILE:reelwright_window>")
  set(page_packages ${REELWRIGHT_PAGE_PACKAGES})
endif()
install(CODE "
  set(REELWRIGHT_SOURCE_DIR [[${CMAKE_SOURCE_DIR}]])
  set(REELWRIGHT_BINARY_DIR [[${CMAKE_BINARY_DIR}]])
  set(REELWRIGHT_GENERATOR [[${CMAKE_GENERATOR}]])
  set(REELWRIGHT_NINJA [[${CMAKE_MAKE_PROGRAM}]])
  set(REELWRIGHT_PYTHON [[${PYTHON3}]])
  set(REELWRIGHT_GZIP [[${GZIP}]])
  set(REELWRIGHT_SHIPPED [[${shipped_targets}]])
  set(REELWRIGHT_PAGE_PACKAGES [[${page_packages}]])
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_docs.cmake)

# `cmake --build build --target uninstall`: removes what the last install
# listed in its manifest, then the folders that removal left empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what the install put"
  VERBATIM)

# ---- the Debian package ----------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reelwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renames movie and TV-episode files by naming schemes")
set(CPACK_PACKAGE_DESCRIPTION "Reelwright renames video files by naming schemes you write, such as
{n} - {s00e00} - {t}, from what it guesses from each file name and the
episode or movie data it fetches online, and keeps an undoable history.
It runs as a desktop window or from the command line.")
set(CPACK_PACKAGE_CONTACT "Reelwright maintainers <maintainers@reelwright.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Depends: what dpkg-shlibdeps finds the executable and the window module
# link (cmake/cpack_depends.cmake), libcurl, and the CA certificates every
# HTTPS lookup verifies against, which libcurl4 only recommends.
# No maintainer scripts: nothing to run when the package is installed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_depends.cmake)
set(CPACK_REELWRIGHT_BUILD_DIR ${CMAKE_BINARY_DIR})
set(CPACK_REELWRIGHT_BINARIES ${CMAKE_BINARY_DIR}/reelwright)
if(TARGET reelwright_window)
  list(APPEND CPACK_REELWRIGHT_BINARIES ${CMAKE_BINARY_DIR}/reelwright-window.so)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS ca-certificates)
# libcurl alone is opened at run time by its soname (core/web/curl_library.cpp),
# so no link shows it: its dependency is taken from the shlibs entry of the
# package that owns the library this build compiled against.
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY AND CURL_LINK_LIBRARIES)
  list(GET CURL_LINK_LIBRARIES 0 curl_library)
  file(REAL_PATH ${curl_library} curl_library)
  execute_process(COMMAND ${DPKG_QUERY} -S ${curl_library}
                  OUTPUT_VARIABLE curl_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*" "" curl_owner "${curl_owner}")
  if(curl_owner)
    execute_process(COMMAND ${DPKG_QUERY} --control-show ${curl_owner} shlibs
                    OUTPUT_VARIABLE curl_shlibs ERROR_QUIET)
    if(curl_shlibs MATCHES "(^|\n)libcurl 4 ([^\n]+)")
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_2}, ca-certificates")
    endif()
  endif()
endif()
include(CPack)
