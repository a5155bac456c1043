#!/usr/bin/env bash
# Runs a Windows program of the windows preset under Wine, as the preset's test runner
# (CMAKE_CROSSCOMPILING_EMULATOR):
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]   run PROGRAM in the prefix, with its exit status
#   wine-run.sh PREFIX --stop                   shut the prefix's wineserver down
# The prefix is made once; the Makefile and the windows preset give every build tree of a
# source tree the same one, build/wine-prefix. One wineserver serves a whole test run: the
# first program starts it, it outlives each program by half a minute, and `make` stops it
# after the run. Nothing here ever skips: when Wine is missing or cannot start,
# the run fails and says why. What the tests need this runner for is said in one place,
# cmake/toolchain-mingw-i686.cmake.
set -euo pipefail

# Windows refuses to overwrite or delete a read-only file, and so does Wine for an ordinary
# user, since it keeps the attribute as the file's write permission; for root it lets both
# through. Run as root, Wine gives up the rights that override permission bits, for itself and
# every process it starts (its wineserver included), and so answers as Windows does.
if [ "$(id -u)" -eq 0 ] && [ -z "${HARVANE_WINE_OBEYS_PERMISSIONS:-}" ] && command -v setpriv >/dev/null; then
  export HARVANE_WINE_OBEYS_PERMISSIONS=1
  exec setpriv --bounding-set=-dac_override,-dac_read_search,-fowner "$0" "$@"
fi

prefix=${1:?usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...] | --stop}
shift
# Wine takes an absolute prefix only.
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

export WINEPREFIX=$prefix
export WINEARCH=win32
# Wine's own messages stay out of the tests' output, unless the caller asks for some.
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts: nothing we run needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display: a message box returns at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY
# Nothing reserves the host's image range for the programs (each holds it through its own
# image), not even a caller's setting: every test run here shows that they need nothing.
unset WINEPRELOADRESERVE

for tool in wine wineserver wineboot; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine-run: $tool not found: install wine and wine32 (make setup)" >&2
    exit 127
  fi
done

# Made once; the lock keeps two tests started together from making it twice.
ensure_prefix() {
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      # The registry reaches the disk when the server that wineboot started has gone.
      wineboot -i >/dev/null 2>&1 && wineserver -w || true
      if [ ! -f "$prefix/system.reg" ]; then
        echo "wine-run: wineboot could not make the prefix $prefix (is wine32 installed?)" >&2
        exit 1
      fi
    fi
  ) 9>"$prefix.lock"
}

case "${1:-}" in
  --stop)
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    ;;
  "")
    echo "wine-run: no program given" >&2
    exit 2
    ;;
  *)
    ensure_prefix
    # The server and Wine's own services outlive the program: started with the caller's
    # output, they would keep it open, and a caller reading to its end (ctest) would wait
    # for them. wineboot starts the services; both are no-ops when already running.
    wineserver -p 30 </dev/null >/dev/null 2>&1 || true
    wineboot </dev/null >/dev/null 2>&1 || true
    exec wine "$@"
    ;;
esac
