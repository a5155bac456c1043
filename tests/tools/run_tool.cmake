# Runs one of the administrator's tools in a scratch folder and checks what it did.
#   cmake [-DEMULATOR=<runner word>|<word>...] [-DPLATFORM=<name>] -DPROGRAM=<tool> -DWORK=<scratch folder>
#         [-DSERVER_FROM=<folder>] [-DSERVER=<name>] [-DREMOVE=<path>|<path>...]
#         [-DCOPY=<from>=<to>|...] [-DREADONLY=<path>|...] [-DRUN_IN=<folder>]
#         -DEXPECT_STATUS=<n> [-DEXPECT_STDOUT=<file>] [-DEXPECT_FOLDER_AS_WRITTEN=ON] [-DEXPECT_STDERR=<regex>]
#         [-DEXPECT_FILES=<glob>=<regex>|...] [-DEXPECT_ABSENT=<glob>|...]
#         [-DSETTINGS_FROM=<file>] [-DPLACE=<kind>:<path>|...] [-DMARK=<mark>:<path>|...]
#         [-DEXPECT_UNCHANGED=ON]
#         -P run_tool.cmake -- <arguments of the tool>
# SETTINGS_FROM replaces the server's Harvane.ini; PLACE puts an entry where a file is
# expected: a folder, an empty file, an unreadable file or a broken-link. MARK (Windows only)
# marks a file hidden or system with the system's own attrib, run through the emulator. With
# EXPECT_UNCHANGED every entry of WORK/SERVER (kind, permissions, size, bytes) must be as
# before the run, and nothing left in the temporary folder: WORK/tmp, given to the tool as
# TMPDIR, or where SCRATCH_GLOB says (Wine takes the temporary folder from its prefix).
# SERVER_FROM is copied to WORK/SERVER; then the paths in REMOVE, relative to it, are deleted,
# the files in COPY copied within it, and those in READONLY lose every write permission (read-
# only as Wine sees it; git cannot keep that in a fixture). The tool runs in WORK (or
# WORK/RUN_IN), so it can be given the server folder as SERVER. Standard output is compared
# byte for byte with EXPECT_STDOUT, where {server} stands for the server folder as the system
# resolves it, and whose first line, with EXPECT_FOLDER_AS_WRITTEN, names it as resolved and
# as the last argument writes it; the files named by EXPECT_FILES (globs relative to
# WORK/SERVER) must exist and match their regex; those of EXPECT_ABSENT must not.
#
# On Windows (PLATFORM windows) every line of output must end in CR LF, which is compared as
# LF. Where Windows rightly prints otherwise, the case says so:
#   -DWINDOWS_BACKSLASHES=ON     the expected text's '/' are path separators, '\' on Windows;
#   -DWINDOWS_STDOUT=<file>      the whole expected output on Windows, in place of EXPECT_STDOUT;
#   -DWINDOWS_STATUS=<n>         the exit status on Windows, in place of EXPECT_STATUS.
# A difference is printed as GoogleTest prints one in our tests: '-' what the tool printed,
# '+' what was expected.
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
  if(SETTINGS_FROM)
    file(COPY_FILE ${SETTINGS_FROM} ${WORK}/${SERVER}/Harvane.ini)
  endif()
  string(REPLACE "|" ";" marked "${MARK}")
  foreach(entry IN LISTS marked)
    string(REGEX REPLACE ":.*" "" mark "${entry}")
    string(REGEX REPLACE "^[^:]*:" "" path "${entry}")
    if(NOT PLATFORM STREQUAL "windows" OR NOT mark MATCHES "^(hidden|system)$")
      message(FATAL_ERROR "MARK: hidden or system, on Windows only, not ${mark}")
    endif()
    string(SUBSTRING "${mark}" 0 1 letter)
    # cmd's own escape for '&': Wine's attrib keeps quotes as part of the name.
    string(REPLACE "/" "\\" path "${path}")
    string(REPLACE "&" "^&" path "${path}")
    string(REPLACE "|" ";" marking_emulator "${EMULATOR}")
    execute_process(COMMAND ${marking_emulator} cmd /c "attrib +${letter} ${path}"
                    WORKING_DIRECTORY ${WORK}/${SERVER} RESULT_VARIABLE marked_status)
    if(NOT marked_status EQUAL 0)
      message(FATAL_ERROR "MARK: attrib +${letter} ${path} failed: ${marked_status}")
    endif()
  endforeach()
  string(REPLACE "|" ";" placed "${PLACE}")
  foreach(entry IN LISTS placed)
    string(REGEX REPLACE ":.*" "" kind "${entry}")
    string(REGEX REPLACE "^[^:]*:" "" path "${entry}")
    set(path ${WORK}/${SERVER}/${path})
    file(REMOVE_RECURSE ${path})
    if(kind STREQUAL "folder")
      file(MAKE_DIRECTORY ${path})
    elseif(kind STREQUAL "empty")
      file(TOUCH ${path})
    elseif(kind STREQUAL "unreadable")
      file(WRITE ${path} "no one may read this\n")
      file(CHMOD ${path} PERMISSIONS OWNER_WRITE)
    elseif(kind STREQUAL "broken-link")
      file(CREATE_LINK ${path}.nowhere ${path} SYMBOLIC)
    else()
      message(FATAL_ERROR "PLACE: no kind ${kind}")
    endif()
  endforeach()
endif()
# Every entry of the server folder: kind, permissions, size, then each file's bytes.
function(snapshot variable)
  execute_process(COMMAND sh -c "find . -print0 | LC_ALL=C sort -z | xargs -0 stat -c '%n %F %a %s' &&
                                 find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum"
                  WORKING_DIRECTORY ${WORK}/${SERVER} OUTPUT_VARIABLE listing)
  set(${variable} "${listing}" PARENT_SCOPE)
endfunction()
if(EXPECT_UNCHANGED)
  snapshot(before)
  if(NOT SCRATCH_GLOB)
    file(MAKE_DIRECTORY ${WORK}/tmp)
    set(ENV{TMPDIR} ${WORK}/tmp)
    set(SCRATCH_GLOB ${WORK}/tmp/*)
  endif()
  file(GLOB scratch_before ${SCRATCH_GLOB})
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
set(failures "")  # text, one failure a line: a list would split a diff at each ';'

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
      string(APPEND failures "${stream} has lines ending in LF alone, not CR LF\n")
    endif()
  endforeach()
  string(REPLACE "0d 0a " "0a " output_bytes "${output_bytes}")
  if(DEFINED WINDOWS_STATUS)
    set(EXPECT_STATUS ${WINDOWS_STATUS})
  endif()
  if(WINDOWS_STDOUT)
    set(EXPECT_STDOUT ${WINDOWS_STDOUT})
  endif()
endif()

if(EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  if(WINDOWS_BACKSLASHES AND PLATFORM STREQUAL "windows")
    string(REPLACE "/" "\\" expected "${expected}")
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
  string(APPEND failures "exit status ${status}, expected ${EXPECT_STATUS}\n")
endif()
if(EXPECT_STDOUT)
  file(WRITE ${WORK}/expected.txt "${expected}")
  read_bytes(${WORK}/expected.txt expected_bytes)
endif()
if(EXPECT_STDOUT AND NOT output_bytes STREQUAL expected_bytes)
  file(WRITE ${WORK}/stdout.txt "${output}")
  execute_process(COMMAND diff -u --label "printed by the tool" --label "expected (${EXPECT_STDOUT})"
                          ${WORK}/stdout.txt ${WORK}/expected.txt OUTPUT_VARIABLE difference)
  string(APPEND failures "standard output differs from ${EXPECT_STDOUT} (as expected here):\n${difference}\n")
endif()
if(DEFINED EXPECT_STDERR)
  if(NOT errors MATCHES "${EXPECT_STDERR}")
    string(APPEND failures "standard error does not match \"${EXPECT_STDERR}\":\n${errors}\n")
  endif()
elseif(errors)
  string(APPEND failures "unexpected standard error:\n${errors}\n")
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
    string(APPEND failures "${how_many} files match ${pattern}, expected one\n")
    continue()
  endif()
  file(READ ${found} content)
  if(NOT content MATCHES "${content_regex}")
    string(APPEND failures "${pattern} holds \"${content}\", not matching \"${content_regex}\"\n")
  endif()
endforeach()
string(REPLACE "|" ";" absent "${EXPECT_ABSENT}")
foreach(pattern IN LISTS absent)
  file(GLOB found ${WORK}/${SERVER}/${pattern})
  if(found)
    string(APPEND failures "${pattern} is there: ${found}\n")
  endif()
endforeach()

if(EXPECT_UNCHANGED)
  snapshot(after)
  if(NOT after STREQUAL before)
    file(WRITE ${WORK}/before.txt "${before}")
    file(WRITE ${WORK}/after.txt "${after}")
    execute_process(COMMAND diff -u ${WORK}/before.txt ${WORK}/after.txt OUTPUT_VARIABLE difference)
    string(APPEND failures "the server folder changed:\n${difference}\n")
  endif()
  file(GLOB left ${SCRATCH_GLOB})
  if(scratch_before)
    list(REMOVE_ITEM left ${scratch_before})
  endif()
  if(left)
    string(APPEND failures "left in the temporary folder: ${left}\n")
  endif()
endif()

if(failures)
  list(JOIN arguments " " arguments)
  # NOTICE prints the text as it is; FATAL_ERROR would reflow it and collapse its columns.
  message(NOTICE "${PROGRAM} ${arguments}:\n${failures}--- standard output ---\n${output}")
  message(FATAL_ERROR "${PROGRAM} failed the checks printed above")
endif()
