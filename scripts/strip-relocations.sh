#!/usr/bin/env bash
# Makes a linked Windows program loadable only at its own base: drops its relocation section
# and marks the file "relocations stripped". GNU ld keeps relocations in any program that
# exports names (harvane-host.exe answers the host's extension library with its own
# exports), even when told --disable-reloc-section; with them, a system that forces
# randomised bases could move the program off the range it must hold.
#   strip-relocations.sh FILE        (OBJCOPY names the cross objcopy)
set -euo pipefail
file=${1:?usage: strip-relocations.sh FILE}
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}

# objcopy stamps the header with the time unless told a date: 0, as the linker leaves it.
SOURCE_DATE_EPOCH=0 "$objcopy" --remove-section=.reloc "$file"
# The COFF header follows the 4-byte "PE\0\0" at the offset the DOS header keeps at 0x3C;
# its characteristics word is 18 bytes into it, and IMAGE_FILE_RELOCS_STRIPPED is bit 0.
pe_offset=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
characteristics_at=$((pe_offset + 4 + 18))
low_byte=$(od -An -tu1 -j"$characteristics_at" -N1 "$file" | tr -d ' ')
printf "$(printf '\\%03o' $((low_byte | 1)))" |
  dd of="$file" bs=1 seek="$characteristics_at" conv=notrunc status=none
