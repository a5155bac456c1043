#!/usr/bin/env bash
# Installs the Debian packages the builds and the tests need; installs nothing already present.
# With preset names (setup.sh i386), Wine's prefix is made only when the windows preset is one.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
  cmake ninja-build g++ make
  g++-mingw-w64-i686 binutils-mingw-w64-i686   # the Windows product
  g++-multilib qemu-user-static                # the 32-bit twin and tests
  googletest libgtest-dev libbenchmark-dev      # tests and benchmarks
  libbenchmark-dev:i386                        # the vector math benchmark as 32-bit code
  libunicorn-dev                               # runs the shipped DLL's bytes
  clang libclang-rt-dev                        # fuzzing
  zip unzip
  wine wine32                                  # runs the Windows programs in the tests
)
# Wine's 32-bit half comes from Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Once per build tree: Wine makes the tests' prefix and runs a 32-bit Windows program in it.
prefix=build/wine-prefix
if [[ $# -eq 0 || " $* " == *" windows "* ]] && [ ! -f "$prefix/system.reg" ]; then
  if ! scripts/wine-run.sh "$prefix" cmd /c echo wine-ok 2>/dev/null | grep -q wine-ok; then
    rm -rf "$prefix"
    echo "setup: Wine cannot run a 32-bit Windows program here; the windows tests need wine and wine32 (i386)" >&2
    exit 1
  fi
fi
