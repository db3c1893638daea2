# Run by `cmake --install` (and so by cpack) after the variables of
# install.cmake are set: makes the manual page, the changelog and the
# copyright file in the build folder, then installs them.
set(docs ${REELWRIGHT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${docs})

# Debian's form: compressed at the highest level, without name or time, so
# the same sources give the same bytes.
foreach(pair "reelwright.1;reelwright.1.gz" "changelog;changelog.gz")
  list(GET pair 0 in)
  list(GET pair 1 out)
  execute_process(COMMAND ${REELWRIGHT_GZIP} -9nc ${REELWRIGHT_SOURCE_DIR}/packaging/${in}
                  OUTPUT_FILE ${docs}/${out} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on packaging/${in}")
  endif()
endforeach()

if(NOT REELWRIGHT_GENERATOR MATCHES "Ninja")
  message(FATAL_ERROR "The copyright file is read from Ninja's records of what was compiled in: "
                      "configure the build with -G Ninja (scripts/build.sh does)")
endif()
set(page_option "")
if(REELWRIGHT_PAGE_PACKAGES)
  set(page_option --page-packages ${REELWRIGHT_PAGE_PACKAGES})
endif()
execute_process(COMMAND ${REELWRIGHT_PYTHON} ${REELWRIGHT_SOURCE_DIR}/packaging/copyright.py
                        --build ${REELWRIGHT_BINARY_DIR} --ninja ${REELWRIGHT_NINJA} --out ${docs}/copyright
                        ${page_option} ${REELWRIGHT_SHIPPED}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the copyright file could not be written")
endif()

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/man/man1" TYPE FILE FILES ${docs}/reelwright.1.gz)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/reelwright" TYPE FILE
     FILES ${docs}/copyright ${docs}/changelog.gz)
