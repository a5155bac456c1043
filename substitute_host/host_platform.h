// What the substitute host needs of the system it runs on: memory at the host image's fixed
// addresses, and libraries loaded as the host loads them. One implementation per platform
// (host_platform_linux.cpp, host_platform_windows.cpp); everything else is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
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
// "[MessageBox 0x<style>] <caption>: <text>", the form the Linux twin's stand-in writes. On
// Windows its writes to standard output, copies and deletions are recorded as well, for
// Observe_System_Calls.
void Record_System_Calls(void* plugin_library);

// From now on the plug-in reads `local` as the local time, so that tests can hold the game
// log's name and time stamps to exact values: on Windows the DLL's imports of the C runtime's
// time and localtime answer it (the redirection Record_System_Calls lays); the Linux twin,
// whose calls cannot be redirected, reads it through its clock seam (kFixedLocalTimeVariable).
void Fix_Local_Time(const std::tm& local);

#if defined(_WIN32)
// The loaded DLL's calls of the system that the host could see, told as they happen. The Linux
// twin makes the same calls inside its own library, where none can be redirected: its driver
// diverts the C library's streams and watches data instead.
enum class SystemCall { StandardOutput, MessageBox, FileCopied, FileRemoved };
// detail: the text written, the box's caption, the copy's target or the deleted file's path
// as the plug-in gave it.
using SystemCallObserver = std::function<void(SystemCall call, const std::string& detail)>;
void Observe_System_Calls(SystemCallObserver observer);  // an empty observer: nobody is told
#endif

// The file name of the extension library stand-in `bhs-<variant>` in `directory`.
std::string Extension_Library_File(const std::string& directory, const std::string& variant);

}  // namespace substitute_host::platform
