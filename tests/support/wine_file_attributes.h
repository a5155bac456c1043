// Windows file attributes for the tests and the emulator's Windows side. On Linux as Wine
// keeps them: a file is read-only when no one may write it; hidden and system are the text
// "0x2", "0x4" or "0x6" in the extended attribute user.DOSATTRIB. On Windows (and under Wine)
// the system's own. Wine itself lets a copy replace a hidden file, where Windows refuses:
// that rule lives in the stand-ins only.
#pragma once

#include <cstdint>
#include <string>

namespace wine_attributes {

constexpr std::uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10, kArchive = 0x20,
                        kNormal = 0x80, kInvalid = 0xFFFFFFFF;

// The attributes of `path`, or kInvalid with errno telling why.
std::uint32_t Attributes_Of(const std::string& path);
// Sets read-only, hidden and system as Wine does; false with errno telling why.
bool Set_Attributes(const std::string& path, std::uint32_t attributes);
// What stops Windows' CopyFile from replacing an existing file.
bool Refuses_Replacement(const std::string& path);
// What stops msvcrt's remove.
bool Is_Read_Only_File(const std::string& path);
// True under Wine, where two of Windows' rules do not hold: a copy over a hidden file is let
// through, and a file overwritten by a copy of a read-only one stays writable. Only Windows
// itself and the stand-ins can show those.
bool Under_Wine();

}  // namespace wine_attributes
