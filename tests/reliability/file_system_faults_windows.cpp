#include <windows.h>

#include "file_system_faults.h"

// Windows obeys a file's read-only attribute for every account; the Wine runner gives up the
// super-user's rights so that Wine does too.
bool Obey_Permission_Bits() { return true; }

HeldOpenFile::HeldOpenFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  handle_ = file;
  DWORD wrote = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr);
}

std::string HeldOpenFile::Content() const {
  std::string content;
  if (handle_ == nullptr) return content;
  SetFilePointer(static_cast<HANDLE>(handle_), 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(static_cast<HANDLE>(handle_), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  return content;
}

HeldOpenFile::~HeldOpenFile() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}
