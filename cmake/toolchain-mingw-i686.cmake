# Cross-compiles the product for 32-bit Windows with Debian's MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
find_program(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
find_program(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
find_program(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "i686-w64-mingw32-g++ not found: install g++-mingw-w64-i686 (make setup)")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The windows preset's tests run the programs under Wine, in the source tree's one prefix,
# build/wine-prefix (make bench uses it too).
# Unlike the i386 preset, which probes whether the machine runs its programs itself, this
# one always goes through the runner, even where binfmt_misc would start a .exe directly: the
# tests need what the runner sets up — the private prefix, and the super-user's permission
# overrides given up (the read-only scenarios and cases count on Wine refusing to overwrite a
# read-only file) — and would fail without it, not skip. This is the one place that says what
# needs the runner: the host's image range does not, since every program that lays it out
# holds it through its own image (substitute_host/CMakeLists.txt; the runner clears any
# WINEPRELOADRESERVE, so every test shows it), and a fresh process a test starts is a plain
# CreateProcessA of the test program (tests/support/fresh_process.h) that inherits the
# prefix and the rights given up.
get_filename_component(HARVANE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HARVANE_SOURCE_ROOT}/scripts/wine-run.sh ${HARVANE_SOURCE_ROOT}/build/wine-prefix)
