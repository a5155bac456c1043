#include "check/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/win32.h"

namespace harvane_check {

PathKind Kind_Of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return PathKind::Missing;
  if (S_ISREG(status.st_mode)) return PathKind::File;
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

std::vector<std::string> Folder_Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Marks_Against_Replacement(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0, hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  if (read_only && hidden) return "read-only and hidden";
  return read_only ? "read-only" : (hidden ? "hidden" : "");
}

namespace {

// A copy caught half-way reads alike twice only if it stalls for this long; the times of
// last write alone would not show it, since file systems keep them coarsely.
constexpr unsigned kSteadyPauseMs = 50;

// What tells one state of a file from the next: its size and time of last write, and on
// Linux which file the name leads to (a replacement may be renamed over it).
struct FileStamp {
  bool found = false;
  std::uint64_t size = 0;
  std::uint64_t written = 0;
  std::uint64_t identity = 0;
  bool operator==(const FileStamp& other) const {
    return found == other.found && size == other.size && written == other.written && identity == other.identity;
  }
};

}  // namespace

#ifdef _WIN32

namespace {

FileStamp Stamp_Of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return {true, (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
          (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime, 0};
}

void Pause_Briefly() { ::Sleep(kSteadyPauseMs); }

}  // namespace

// A running server may copy over the file meanwhile: share reading, writing and deletion.
std::optional<std::string> Read_File(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[65536];
  DWORD got = 0;
  BOOL read = FALSE;
  while ((read = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) content.append(buffer, got);
  ::CloseHandle(file);
  if (!read) return std::nullopt;
  return content;
}

#else

namespace {

FileStamp Stamp_Of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {true, static_cast<std::uint64_t>(status.st_size),
          static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(status.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(status.st_ino)};
}

void Pause_Briefly() { ::usleep(kSteadyPauseMs * 1000); }

}  // namespace

// Nothing on Linux locks an open file: a plain read hinders nobody.
std::optional<std::string> Read_File(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return content;
}

#endif

FileRead Read_Steady(const std::string& path) { return Read_Steady(path, Pause_Briefly); }

FileRead Read_Steady(const std::string& path, const std::function<void()>& between_reads) {
  const FileStamp before = Stamp_Of(path);
  if (!before.found) return {ReadOutcome::Missing, {}};
  std::optional<std::string> first = Read_File(path);
  between_reads();
  std::optional<std::string> second = Read_File(path);
  const FileStamp after = Stamp_Of(path);
  if (!first || !second) return {after == before ? ReadOutcome::Unreadable : ReadOutcome::Changing, {}};
  if (*first != *second || !(after == before) || first->size() != before.size) return {ReadOutcome::Changing, {}};
  return {ReadOutcome::Read, std::move(*first)};
}

std::string Platform_Path(std::string path) {
  std::replace(path.begin(), path.end(), '\\', kSeparator);
  return path;
}

std::string Joined(const std::string& folder, const std::string& relative) {
  if (folder.empty() || folder == ".") return relative;
  const char last = folder.back();
  if (last == '/' || last == kSeparator) return folder + relative;
  return folder + kSeparator + relative;
}

}  // namespace harvane_check
