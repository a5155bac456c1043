# Fails, naming FILE, when FILE is missing or older than anything it is built from: asks the
# build tree that makes it (Ninja) whether TARGET has anything to do, without building.
#   cmake -DFILE=<path> -DBUILD_DIR=<build tree> -DTARGET=<target> -DHOW=<how to rebuild> -P check_up_to_date.cmake
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${FILE} is missing: build it first (${HOW})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target "${TARGET}" -- -n
                OUTPUT_VARIABLE plan ERROR_VARIABLE plan RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT plan MATCHES "ninja: no work to do")
  string(REGEX MATCH "[^\n]+" first_step "${plan}")
  message(FATAL_ERROR "${FILE} is out of date with its sources (its build would begin with: ${first_step}); "
                      "rebuild it first (${HOW})")
endif()
message(STATUS "${FILE} is up to date")
