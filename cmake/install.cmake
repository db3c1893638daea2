# What `cmake --install` puts under the prefix, and the Debian package made
# of the same tree (`cpack -G DEB` in the build folder).
#
#   bin/reelwright
#   lib/reelwright/reelwright-window.so   found from bin/ by the executable itself
#   share/applications/com.reelwright.app.desktop
#   share/metainfo/com.reelwright.app.metainfo.xml
#   share/icons/hicolor/<n>x<n>/apps/com.reelwright.app.png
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
# dpkg-shlibdeps computes Depends from the libraries the executable and the
# window module link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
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
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_2}")
    endif()
  endif()
endif()
include(CPack)
