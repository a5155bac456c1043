# Runs one of the administrator's tools in a scratch folder and checks what it did.
#   cmake [-DEMULATOR=<runner word>|<word>...] [-DPLATFORM=<name>] -DPROGRAM=<tool> -DWORK=<scratch folder>
#         [-DSERVER_FROM=<folder>] [-DSERVER=<name>] [-DREMOVE=<path>|<path>...]
#         [-DCOPY=<from>=<to>|...] [-DREADONLY=<path>|...] [-DRUN_IN=<folder>]
#         -DEXPECT_STATUS=<n> [-DEXPECT_STDOUT=<file>] [-DEXPECT_FOLDER_AS_WRITTEN=ON] [-DEXPECT_STDERR=<regex>]
#         [-DEXPECT_FILES=<glob>=<regex>|...] [-DEXPECT_ABSENT=<glob>|...]
#         -P run_tool.cmake -- <arguments of the tool>
# SERVER_FROM is copied to WORK/SERVER; then the paths in REMOVE, relative to it, are deleted,
# the files in COPY copied within it, and those in READONLY lose every write permission (read-
# only as Wine sees it; git cannot keep that in a fixture). The tool runs in WORK (or
# WORK/RUN_IN), so it can be given the server folder as SERVER. Standard output is compared byte for byte with
# EXPECT_STDOUT, where {server} stands for the server folder as the system resolves it, and
# whose first line, with EXPECT_FOLDER_AS_WRITTEN, names it as resolved and as the last argument
# writes it; the files named by
# EXPECT_FILES (globs relative to WORK/SERVER) must exist and match their regex; those of
# EXPECT_ABSENT must not.
#
# On Windows (PLATFORM windows) every line of output must end in CR LF, which is compared as
# LF. Where the platform rightly answers otherwise, <EXPECT_STDOUT without .txt>.<PLATFORM>.txt
# says how, line by line: "-<line>" is a line of EXPECT_STDOUT, replaced by the "+<line>"
# lines that follow it (none: it goes); "status <n>" replaces EXPECT_STATUS; "backslashes":
# paths are written with '\' here, so every '/' of the expected text is one; "#" comments.
cmake_minimum_required(VERSION 3.25)

set(arguments "")
set(after_marker FALSE)
foreach(index RANGE 1 ${CMAKE_ARGC})
  if(index EQUAL CMAKE_ARGC)
    break()
  endif()
  if(after_marker)
    list(APPEND arguments "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} STREQUAL "--")
    set(after_marker TRUE)
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(SERVER_FROM)
  file(COPY ${SERVER_FROM}/ DESTINATION ${WORK}/${SERVER})
  string(REPLACE "|" ";" removed "${REMOVE}")
  foreach(path IN LISTS removed)
    file(REMOVE_RECURSE ${WORK}/${SERVER}/${path})
  endforeach()
  string(REPLACE "|" ";" copies "${COPY}")
  foreach(copy IN LISTS copies)
    string(REPLACE "=" ";" copy "${copy}")
    list(GET copy 0 from)
    list(GET copy 1 to)
    file(COPY_FILE ${WORK}/${SERVER}/${from} ${WORK}/${SERVER}/${to})
  endforeach()
  string(REPLACE "|" ";" read_only "${READONLY}")
  foreach(path IN LISTS read_only)
    file(CHMOD ${WORK}/${SERVER}/${path} PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
  endforeach()
endif()
set(run_in ${WORK})
if(RUN_IN)
  set(run_in ${WORK}/${RUN_IN})
  file(MAKE_DIRECTORY ${run_in})
endif()

string(REPLACE "|" ";" emulator "${EMULATOR}")
# Through files, and bytes read as hex: OUTPUT_VARIABLE and file(READ) both drop the CR of
# CR LF, which must be seen on Windows and must not be there elsewhere.
execute_process(COMMAND ${emulator} ${PROGRAM} ${arguments}
                WORKING_DIRECTORY ${run_in} RESULT_VARIABLE status
                OUTPUT_FILE ${WORK}/stdout.raw ERROR_FILE ${WORK}/stderr.raw)
file(READ ${WORK}/stdout.raw output)
file(READ ${WORK}/stderr.raw errors)
set(failures "")

# The bytes of a file as "xx " pairs, so that patterns cannot match across two bytes.
function(read_bytes path variable)
  file(READ ${path} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  set(${variable} "${bytes}" PARENT_SCOPE)
endfunction()

read_bytes(${WORK}/stdout.raw output_bytes)
if(PLATFORM STREQUAL "windows")
  foreach(stream stdout stderr)
    read_bytes(${WORK}/${stream}.raw bytes)
    string(REPLACE "0d 0a " "" bare "${bytes}")
    if(bare MATCHES "(^| )0a ")
      list(APPEND failures "${stream} has lines ending in LF alone, not CR LF")
    endif()
  endforeach()
  string(REPLACE "0d 0a " "0a " output_bytes "${output_bytes}")
endif()

# Text as a list of lines; ";" would split them, so it travels as "{semicolon}".
function(to_lines text variable)
  string(REPLACE ";" "{semicolon}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

if(EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  string(REGEX REPLACE "\\.txt$" ".${PLATFORM}.txt" override ${EXPECT_STDOUT})
  if(PLATFORM AND EXISTS ${override})
    to_lines("${expected}" lines)
    file(READ ${override} changes)
    to_lines("${changes}" changes)
    set(at -1)
    foreach(change IN LISTS changes)
      if(change MATCHES "^-(.*)")
        list(FIND lines "${CMAKE_MATCH_1}" at)
        if(at LESS 0)
          message(FATAL_ERROR "${override}: no line \"${CMAKE_MATCH_1}\" in ${EXPECT_STDOUT}")
        endif()
        list(REMOVE_AT lines ${at})
      elseif(change MATCHES "^\\+(.*)")
        if(at LESS 0)
          message(FATAL_ERROR "${override}: \"${change}\" follows no \"-\" line")
        endif()
        list(INSERT lines ${at} "${CMAKE_MATCH_1}")
        math(EXPR at "${at} + 1")
      elseif(change MATCHES "^status ([0-9]+)$")
        set(EXPECT_STATUS ${CMAKE_MATCH_1})
      elseif(change STREQUAL "backslashes")
        set(backslashes TRUE)
      elseif(NOT change STREQUAL "" AND NOT change MATCHES "^#")
        message(FATAL_ERROR "${override}: cannot read \"${change}\"")
      endif()
    endforeach()
    list(JOIN lines "\n" expected)
    string(REPLACE "{semicolon}" ";" expected "${expected}")
    if(backslashes)
      string(REPLACE "/" "\\" expected "${expected}")
    endif()
  endif()
  if(EXPECT_FOLDER_AS_WRITTEN)
    list(GET arguments -1 folder)
    string(FIND "${expected}" "\n" end)
    string(SUBSTRING "${expected}" ${end} -1 rest)
    set(expected "Harvane check of {server} (given as ${folder})${rest}")
  endif()
  # {server}: the server folder as the system resolves it (under Wine, / is drive Z:).
  file(REAL_PATH "${WORK}/${SERVER}" resolved)
  if(PLATFORM STREQUAL "windows")
    string(REPLACE "/" "\\" resolved "Z:${resolved}")
  endif()
  string(REPLACE "{server}" "${resolved}" expected "${expected}")
endif()

if(NOT status STREQUAL EXPECT_STATUS)
  list(APPEND failures "exit status ${status}, expected ${EXPECT_STATUS}")
endif()
if(EXPECT_STDOUT)
  file(WRITE ${WORK}/expected.txt "${expected}")
  read_bytes(${WORK}/expected.txt expected_bytes)
endif()
if(EXPECT_STDOUT AND NOT output_bytes STREQUAL expected_bytes)
  file(WRITE ${WORK}/stdout.txt "${output}")
  execute_process(COMMAND diff -u ${WORK}/expected.txt ${WORK}/stdout.txt OUTPUT_VARIABLE difference)
  list(APPEND failures "standard output differs from ${EXPECT_STDOUT} (as expected here):\n${difference}")
endif()
if(DEFINED EXPECT_STDERR)
  if(NOT errors MATCHES "${EXPECT_STDERR}")
    list(APPEND failures "standard error does not match \"${EXPECT_STDERR}\":\n${errors}")
  endif()
elseif(errors)
  list(APPEND failures "unexpected standard error:\n${errors}")
endif()

string(REPLACE "|" ";" expected_files "${EXPECT_FILES}")
foreach(expectation IN LISTS expected_files)
  string(FIND "${expectation}" "=" equals)
  string(SUBSTRING "${expectation}" 0 ${equals} pattern)
  math(EXPR equals "${equals} + 1")
  string(SUBSTRING "${expectation}" ${equals} -1 content_regex)
  file(GLOB found ${WORK}/${SERVER}/${pattern})
  list(LENGTH found how_many)
  if(NOT how_many EQUAL 1)
    list(APPEND failures "${how_many} files match ${pattern}, expected one")
    continue()
  endif()
  file(READ ${found} content)
  if(NOT content MATCHES "${content_regex}")
    list(APPEND failures "${pattern} holds \"${content}\", not matching \"${content_regex}\"")
  endif()
endforeach()
string(REPLACE "|" ";" absent "${EXPECT_ABSENT}")
foreach(pattern IN LISTS absent)
  file(GLOB found ${WORK}/${SERVER}/${pattern})
  if(found)
    list(APPEND failures "${pattern} is there: ${found}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${PROGRAM} ${arguments}:\n${text}\n--- standard output ---\n${output}")
endif()
