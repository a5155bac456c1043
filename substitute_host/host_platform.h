// What the substitute host needs of the system it runs on: memory at the host image's fixed
// addresses, and libraries loaded as the host loads them. One implementation per platform
// (host_platform_linux.cpp, host_platform_windows.cpp); everything else is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace substitute_host::platform {

// Readable, writable and executable memory at exactly [begin, begin + size); null, and the
// system's reason in `why`, when the range is taken.
void* Reserve_Fixed(std::uintptr_t begin, std::size_t size, std::string& why);

// A loaded library, or null and the system's reason in `why`. Loading delivers the library's
// process attach.
void* Load_Library(const std::string& path, std::string& why);
void* Library_Export(void* library, const char* name);

// From now on the warning boxes the plug-in shows are written to standard error as
// "[MessageBox 0x<style>] <caption>: <text>", the form the Linux twin's stand-in writes.
void Record_Message_Boxes(void* plugin_library);

// The file name of the extension library stand-in `bhs-<variant>` in `directory`.
std::string Extension_Library_File(const std::string& directory, const std::string& variant);

}  // namespace substitute_host::platform
