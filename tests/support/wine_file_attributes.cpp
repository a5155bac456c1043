#include "wine_file_attributes.h"

#ifdef _WIN32
// On Windows (and under Wine) the attributes are the system's own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace wine_attributes {

std::uint32_t Attributes_Of(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool Set_Attributes(const std::string& path, std::uint32_t attributes) {
  const std::uint32_t settable = attributes & (kReadOnly | kHidden | kSystem | kArchive);
  return SetFileAttributesA(path.c_str(), settable == 0 ? kNormal : settable) != 0;
}

bool Refuses_Replacement(const std::string& path) {
  const std::uint32_t attributes = Attributes_Of(path);
  return attributes != kInvalid && (attributes & kDirectory) == 0 && (attributes & (kReadOnly | kHidden)) != 0;
}

bool Is_Read_Only_File(const std::string& path) {
  const std::uint32_t attributes = Attributes_Of(path);
  return attributes != kInvalid && (attributes & kDirectory) == 0 && (attributes & kReadOnly) != 0;
}

bool Under_Wine() {
  // Wine's ntdll alone exports its version.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace wine_attributes
#else
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wine_attributes {
namespace {

const char kDosAttributes[] = "user.DOSATTRIB";
constexpr std::uint32_t kInExtendedAttribute = kHidden | kSystem;
constexpr mode_t kAnyoneWrites = S_IWUSR | S_IWGRP | S_IWOTH;

// The mode bits, never access(W_OK): the tests run as the super-user, to whom access()
// grants writing whatever the bits say.
bool No_One_May_Write(mode_t mode) { return (mode & kAnyoneWrites) == 0; }

std::uint32_t From_Extended_Attribute(const std::string& path) {
  char text[32];
  const ssize_t length = ::getxattr(path.c_str(), kDosAttributes, text, sizeof text - 1);
  if (length < 3 || text[0] != '0' || text[1] != 'x') return 0;
  text[length] = '\0';
  return static_cast<std::uint32_t>(std::strtoul(text + 2, nullptr, 16)) & kInExtendedAttribute;
}

}  // namespace

std::uint32_t Attributes_Of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return kInvalid;
  std::uint32_t attributes = S_ISDIR(status.st_mode) ? kDirectory : kArchive;
  if (No_One_May_Write(status.st_mode)) attributes |= kReadOnly;
  return attributes | From_Extended_Attribute(path);
}

bool Set_Attributes(const std::string& path, std::uint32_t attributes) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  const mode_t mode = status.st_mode & 07777;
  mode_t wanted = mode;
  if ((attributes & kReadOnly) != 0) {
    wanted = mode & ~kAnyoneWrites;
  } else if (No_One_May_Write(mode)) {
    wanted = mode | S_IWUSR;
  }
  if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) return false;
  const std::uint32_t kept = attributes & kInExtendedAttribute;
  if (kept == 0) {
    ::removexattr(path.c_str(), kDosAttributes);
    return true;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", kept);
  return ::setxattr(path.c_str(), kDosAttributes, text, std::strlen(text), 0) == 0;
}

bool Refuses_Replacement(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return (Attributes_Of(path) & (kReadOnly | kHidden)) != 0;
}

bool Under_Wine() { return false; }

bool Is_Read_Only_File(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && No_One_May_Write(status.st_mode);
}

}  // namespace wine_attributes
#endif
