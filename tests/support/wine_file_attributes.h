// Windows file attributes for the tests, read and set through the Win32 calls: on Windows (and
// under Wine) the system's own; on Linux the twin's stand-ins (src/platform/win32_linux.cpp),
// the one Linux model of Windows' file calls, which keeps them as Wine does: a file is
// read-only when no one may write it; hidden and system are the text "0x2", "0x4" or "0x6" in
// the extended attribute user.DOSATTRIB.
#pragma once

#include <cstdint>
#include <string>

namespace wine_attributes {

constexpr std::uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10, kArchive = 0x20,
                        kNormal = 0x80, kInvalid = 0xFFFFFFFF;
// The marks that stand in a copy's way (see windows_file_rules.h).
constexpr std::uint32_t kMarks = kReadOnly | kHidden | kSystem;

// The attributes of `path`, or kInvalid.
std::uint32_t Attributes_Of(const std::string& path);
// Sets read-only, hidden, system and archive as given (none: a normal file); false on failure.
bool Set_Attributes(const std::string& path, std::uint32_t attributes);
// True under Wine, where some of Windows' rules do not hold (windows_file_rules.cpp names
// them); only Windows itself, the stand-ins and the emulator can show those.
bool Under_Wine();

}  // namespace wine_attributes
