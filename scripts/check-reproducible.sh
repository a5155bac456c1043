#!/usr/bin/env bash
# Builds the windows preset a second time, from nothing, in another build folder, and checks
# that Harvane.dll, harvane-check.exe, harvane-host.exe and the release package come out byte
# for byte as from the first: what an administrator or a packager does to check a download
# against the source.
#   check-reproducible.sh [FIRST_BUILD_FOLDER [SECOND_BUILD_FOLDER]]
set -euo pipefail
cd "$(dirname "$0")/.."
first=${1:-build/windows}
second=${2:-build/windows-rebuild}
package=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$first/CPackConfig.cmake").zip

# Configured again, so that both take the package's entry time from the same commit.
cmake "$first" >/dev/null
rm -rf "$second"
# Only the shipped programs: building the package must not build the tests first.
cmake --preset windows -B "$second" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$second" --target Harvane harvane-check harvane-host >/dev/null
for build in "$first" "$second"; do
  rm -rf "$build/package-again"
  cpack --config "$build/CPackConfig.cmake" -B "$build/package-again" >/dev/null
done

differences=0
for file in Harvane.dll harvane-check.exe harvane-host.exe "package-again/$package"; do
  if cmp "$first/$file" "$second/$file"; then
    echo "check-reproducible: $(basename "$file"): identical ($(sha256sum <"$first/$file" | cut -c1-16)...)"
  else
    echo "check-reproducible: $(basename "$file") differs between $first and $second" >&2
    differences=$((differences + 1))
  fi
done
[ "$differences" -eq 0 ]
