// Linux stand-ins for the Win32 calls of win32.h, so the twin runs the same sources.
#ifndef _WIN32
#include "platform/win32.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

thread_local DWORD last_error = 0;

// A path as Linux spells it. Held in place, not on the heap: the plug-in's allocator is the
// host's and may answer null.
struct LinuxPath {
  char text[PATH_MAX];
  bool fits;
};

LinuxPath With_Forward_Slashes(const char* path) {
  LinuxPath converted{};
  converted.fits = std::strlen(path) < sizeof converted.text;
  if (!converted.fits) return converted;
  for (std::size_t at = 0; path[at] != '\0'; ++at) converted.text[at] = path[at] == '\\' ? '/' : path[at];
  return converted;
}

bool Parent_Folder_Exists(const char* path) {
  char parent[PATH_MAX];
  std::snprintf(parent, sizeof parent, "%s", path);
  char* slash = std::strrchr(parent, '/');
  if (slash == nullptr) return true;
  slash[slash == parent ? 1 : 0] = '\0';
  struct stat status {};
  return ::stat(parent, &status) == 0 && S_ISDIR(status.st_mode);
}

// Maps errno to the code Windows reports for the same failure on `path`.
DWORD Windows_Error_For(int error_number, const char* path) {
  switch (error_number) {
    case ENOENT: return Parent_Folder_Exists(path) ? 2u : 3u;  // ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
    case ENOTDIR: return 3u;                       // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5u;                        // ERROR_ACCESS_DENIED
    case ETXTBSY:
    case EBUSY: return 32u;                        // ERROR_SHARING_VIOLATION
    case ENOSPC:
    case EDQUOT: return 112u;                      // ERROR_DISK_FULL: Windows reports a spent quota as a full disk
    default: return 31u;                           // ERROR_GEN_FAILURE
  }
}

BOOL Fail(DWORD code) {
  last_error = code;
  return FALSE;
}

bool Write_All(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, static_cast<size_t>(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// ---- attributes, as Wine keeps them ----

const char kDosAttributesName[] = "user.DOSATTRIB";
constexpr DWORD kDosAttributesKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr mode_t kAnyoneWrites = S_IWUSR | S_IWGRP | S_IWOTH;

// The mode bits, never access(W_OK): the tests run as the super-user, for whom access()
// answers yes whatever the bits say, and a read-only file would then pass for a writable one.
bool No_One_May_Write(mode_t mode) { return (mode & kAnyoneWrites) == 0; }

DWORD Kept_Dos_Attributes(const char* path) {
  char text[32];
  const ssize_t length = ::getxattr(path, kDosAttributesName, text, sizeof text - 1);
  if (length < 3 || text[0] != '0' || text[1] != 'x') return 0;
  text[length] = '\0';
  return static_cast<DWORD>(std::strtoul(text + 2, nullptr, 16)) & kDosAttributesKept;
}

// Where the file system keeps no extended attributes, hidden and system are lost, as in Wine.
void Keep_Dos_Attributes(const char* path, DWORD attributes) {
  const DWORD kept = attributes & kDosAttributesKept;
  if (kept == 0) {
    ::removexattr(path, kDosAttributesName);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(kept));
  ::setxattr(path, kDosAttributesName, text, std::strlen(text), 0);
}

DWORD Attributes_Of(const char* path, const struct stat& status) {
  DWORD attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (No_One_May_Write(status.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes | Kept_Dos_Attributes(path);
}

BOOL Give_Attributes(const char* path, const struct stat& status, DWORD attributes) {
  const mode_t mode = status.st_mode & 07777;
  mode_t wanted = mode;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    wanted = mode & ~kAnyoneWrites;
  } else if (No_One_May_Write(mode)) {
    wanted = mode | S_IWUSR;
  }
  if (wanted != mode && ::chmod(path, wanted) != 0) return Fail(Windows_Error_For(errno, path));
  Keep_Dos_Attributes(path, attributes);
  return TRUE;
}

// Windows will not let a copy replace a read-only file, nor recreate a hidden or system file
// as one without that mark (the copy is created with the source's attributes).
bool Refuses_Replacement(const char* path, DWORD source_attributes) {
  struct stat status {};
  if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const DWORD target = Attributes_Of(path, status);
  const DWORD marks_lost = target & kDosAttributesKept & ~source_attributes;
  return (target & FILE_ATTRIBUTE_READONLY) != 0 || marks_lost != 0;
}

// "YYYY-MM-DD HH:MM:SS" into `local`; false when the text is not that.
bool Read_Local_Time(const char* text, std::tm& local) {
  int year, month, day, hour, minute, second;
  char end;
  if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) != 6) {
    return false;
  }
  local = std::tm{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  std::time_t as_seconds = ::timegm(&local);  // fills the week day and the year day
  ::gmtime_r(&as_seconds, &local);
  return true;
}

}  // namespace

BOOL CopyFileA(const char* source, const char* target, BOOL fail_if_exists) {
  const LinuxPath source_path = With_Forward_Slashes(source);
  const LinuxPath target_path = With_Forward_Slashes(target);
  if (!source_path.fits || !target_path.fits) return Fail(206u);  // ERROR_FILENAME_EXCED_RANGE
  const char* from = source_path.text;
  const char* to = target_path.text;
  int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(Windows_Error_For(errno, from));
  struct stat source_status {};
  if (::fstat(in, &source_status) != 0 || S_ISDIR(source_status.st_mode)) {
    ::close(in);
    return Fail(5u);
  }
  if (!fail_if_exists && Refuses_Replacement(to, Attributes_Of(from, source_status))) {
    ::close(in);
    return Fail(5u);  // ERROR_ACCESS_DENIED
  }
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (fail_if_exists ? O_EXCL : 0);
  int out = ::open(to, flags, 0644);
  if (out < 0) {
    int error_number = errno;
    ::close(in);
    return Fail(error_number == EEXIST ? 80u : Windows_Error_For(error_number, to));
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || !Write_All(out, buffer, got)) {
      int error_number = errno;
      ::close(in);
      ::close(out);
      return Fail(Windows_Error_For(error_number, to));
    }
    if (got == 0) break;
  }
  ::close(in);
  if (::close(out) != 0) return Fail(Windows_Error_For(errno, to));
  struct stat target_status {};
  if (::stat(to, &target_status) != 0) return TRUE;
  Give_Attributes(to, target_status, Attributes_Of(from, source_status));
  return TRUE;
}

DWORD GetFileAttributesA(const char* path) {
  const LinuxPath linux_path = With_Forward_Slashes(path);
  if (!linux_path.fits) return Fail(206u), INVALID_FILE_ATTRIBUTES;
  struct stat status {};
  if (::stat(linux_path.text, &status) != 0) return Fail(Windows_Error_For(errno, linux_path.text)), INVALID_FILE_ATTRIBUTES;
  return Attributes_Of(linux_path.text, status);
}

BOOL SetFileAttributesA(const char* path, DWORD attributes) {
  const LinuxPath linux_path = With_Forward_Slashes(path);
  if (!linux_path.fits) return Fail(206u);
  struct stat status {};
  if (::stat(linux_path.text, &status) != 0) return Fail(Windows_Error_For(errno, linux_path.text));
  return Give_Attributes(linux_path.text, status, attributes);
}

int Delete_File(const char* path) {
  const LinuxPath linux_path = With_Forward_Slashes(path);
  if (!linux_path.fits) {
    errno = ENAMETOOLONG;
    return -1;
  }
  struct stat status {};
  const bool kept = ::stat(linux_path.text, &status) == 0 &&
                    (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && No_One_May_Write(status.st_mode)));
  if (kept) {
    errno = EACCES;
    return -1;
  }
  return std::remove(linux_path.text);
}

std::tm Local_Time_Now() {
  std::tm local{};
  const char* fixed = std::getenv(kFixedLocalTimeVariable);
  if (fixed != nullptr && Read_Local_Time(fixed, local)) return local;
  const std::time_t now = std::time(nullptr);
  ::localtime_r(&now, &local);
  return local;
}

DWORD GetLastError() { return last_error; }

FARPROC GetProcAddress(HMODULE module, const char* name) {
  // dlsym would read a null handle as "search every loaded object"; a missing module
  // finds nothing instead.
  if (module == nullptr) return Fail(126u), nullptr;  // ERROR_MOD_NOT_FOUND
  void* address = ::dlsym(module, name);
  if (address == nullptr) last_error = 127u;  // ERROR_PROC_NOT_FOUND
  return reinterpret_cast<FARPROC>(address);
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT style) {
  std::fprintf(stderr, "[MessageBox 0x%x] %s: %s\n", style, caption, text);
  std::fflush(stderr);
  return 1;  // IDOK
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

bool Is_Readable_Memory(const void* address, std::size_t length) {
  // The kernel refuses to read from an unmapped or unreadable range with EFAULT
  // instead of faulting, so a pipe is a safe probe.
  int fds[2];
  if (::pipe(fds) != 0) return false;
  bool readable = ::write(fds[1], address, length) == static_cast<ssize_t>(length);
  ::close(fds[0]);
  ::close(fds[1]);
  return readable;
}
#endif
