// The DLL's file imports, answered by the twin's Win32 stand-ins: the one Linux model of
// Windows' file calls (src/platform/win32_linux.cpp), held to windows_file_rules like the
// system's own calls under Wine. The emulated DLL's paths are the host's current folder's, as
// the stand-ins read them; only the answers cross into the guest: the result, the thread's
// last error, msvcrt's errno.
#include <cerrno>

#include "platform/win32.h"
#include "windows_side.h"

namespace emulator {

std::uint32_t WindowsSide::CopyFileA(TrapCall& call) {
  const std::string from = machine_.Read_C_String(call.Arg(0));
  const std::string to = machine_.Read_C_String(call.Arg(1));
  if (::CopyFileA(from.c_str(), to.c_str(), call.Arg(2) != 0 ? TRUE : FALSE)) return 1;
  Set_Last_Error(::GetLastError());
  return 0;
}

std::uint32_t WindowsSide::GetFileAttributesA(TrapCall& call) {
  const std::string path = machine_.Read_C_String(call.Arg(0));
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) Set_Last_Error(::GetLastError());
  return attributes;
}

std::uint32_t WindowsSide::SetFileAttributesA(TrapCall& call) {
  const std::string path = machine_.Read_C_String(call.Arg(0));
  if (::SetFileAttributesA(path.c_str(), call.Arg(1))) return 1;
  Set_Last_Error(::GetLastError());
  return 0;
}

std::uint32_t WindowsSide::remove(TrapCall& call) {
  const std::string path = machine_.Read_C_String(call.Arg(0));
  if (Delete_File(path.c_str()) == 0) return 0;
  Set_Errno(errno);
  return 0xFFFFFFFF;
}

}  // namespace emulator
