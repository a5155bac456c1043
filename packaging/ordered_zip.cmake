# CPack post-build script: writes the package again so that two builds of one commit give
# the same bytes. CPack adds the files in the order the file system lists them, which differs
# from one file system to the next; here they go in sorted. Entry times are the commit's
# (SOURCE_DATE_EPOCH from the environment, else the commit the build was configured at), and
# in UTC, since a zip entry holds a local time.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT entries)

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  set(epoch "${CPACK_HARVANE_COMMIT_TIME}")
endif()
set(environment TZ=UTC)
if(NOT epoch STREQUAL "")
  list(APPEND environment SOURCE_DATE_EPOCH=${epoch})
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${package})
  execute_process(
    COMMAND ${CPACK_HARVANE_CMAKE} -E env ${environment}
            ${CPACK_HARVANE_CMAKE} -E tar cf ${package} --format=zip -- ${entries}
    WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${package} again in sorted order")
  endif()
endforeach()
