# Run with cmake -P by the uninstall target: removes every file the last
# install listed in its manifest (MANIFEST), then each folder above them,
# up to the prefix, that is left empty. Nothing else is touched: a folder
# that still holds anything stays.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (it is written by cmake --install)")
endif()
file(STRINGS "${MANIFEST}" files)

# The prefix is where bin/reelwright went; folders are removed below it only.
set(prefix "")
foreach(f IN LISTS files)
  if(f MATCHES "^(.+)/bin/reelwright$")
    set(prefix "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(removed 0)
set(folders "")
foreach(f IN LISTS files)
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    file(REMOVE "${f}")
    math(EXPR removed "${removed} + 1")
  endif()
  if(prefix)
    get_filename_component(dir "${f}" DIRECTORY)
    string(FIND "${dir}" "${prefix}/" at)
    while(at EQUAL 0)
      list(APPEND folders "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
      string(FIND "${dir}" "${prefix}/" at)
    endwhile()
  endif()
endforeach()

# Deepest first, so a folder emptied by removing its last subfolder goes too.
# rmdir removes a folder only when it is empty.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
set(emptied 0)
foreach(dir IN LISTS folders)
  if(IS_DIRECTORY "${dir}")
    execute_process(COMMAND rmdir -- "${dir}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      math(EXPR emptied "${emptied} + 1")
    endif()
  endif()
endforeach()
message(STATUS "Removed ${removed} files and ${emptied} emptied folders")
