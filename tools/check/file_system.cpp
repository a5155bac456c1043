#include "check/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/win32.h"

namespace harvane_check {

PathKind Kind_Of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
#ifndef _WIN32
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return PathKind::BrokenLink;
#endif
    return PathKind::Missing;
  }
  if (S_ISREG(status.st_mode)) return PathKind::File;
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

std::string Kind_Words(PathKind kind) {
  switch (kind) {
    case PathKind::Missing: return "missing";
    case PathKind::File: return "a file";
    case PathKind::Folder: return "a folder";
    case PathKind::BrokenLink: return "a link to a file that is not there";
    case PathKind::Other: return "neither a file nor a folder";
  }
  return {};
}

std::optional<std::uint64_t> File_Size(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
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

std::vector<std::string> Marks_Against_Replacement(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  static const std::pair<DWORD, const char*> kMarks[] = {
      {FILE_ATTRIBUTE_READONLY, "read-only"}, {FILE_ATTRIBUTE_HIDDEN, "hidden"}, {FILE_ATTRIBUTE_SYSTEM, "marked system"}};
  std::vector<std::string> found;
  for (const auto& [bit, word] : kMarks) {
    if ((attributes & bit) != 0) found.push_back(word);
  }
  return found;
}

namespace {

// One piece of a file read at a time.
constexpr std::size_t kBufferSize = 1 << 16;
// A copy caught half-way changes the file's stamp while it goes on; this pause gives it the
// time to show.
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

#ifdef _WIN32

// A running server may copy over the file meanwhile: share reading, writing and deletion.
class ReadHandle {
 public:
  explicit ReadHandle(const std::string& path)
      : file_(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(file_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
  ~ReadHandle() {
    if (Is_Open()) ::CloseHandle(file_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  bool Is_Open() const { return file_ != INVALID_HANDLE_VALUE; }
  // Bytes read into `buffer`; 0 at the end; nothing on a failed read.
  std::optional<std::size_t> Read(char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(file_, buffer, static_cast<DWORD>(size), &got, nullptr)) return std::nullopt;
    return got;
  }
  std::string Why_Not_Open() const {
    switch (error_) {
      case ERROR_ACCESS_DENIED: return "access is denied";
      case ERROR_SHARING_VIOLATION: return "another program holds it open and shares it with no reader";
      default: return "Windows error " + std::to_string(error_);
    }
  }

 private:
  HANDLE file_;
  DWORD error_;
};

FileStamp Stamp_Of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return {true, (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
          (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime, 0};
}

void Pause_Briefly() { ::Sleep(kSteadyPauseMs); }

#else

// Nothing on Linux locks an open file: a plain read hinders nobody.
class ReadHandle {
 public:
  explicit ReadHandle(const std::string& path)
      : file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), error_(file_ < 0 ? errno : 0) {}
  ~ReadHandle() {
    if (Is_Open()) ::close(file_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  bool Is_Open() const { return file_ >= 0; }
  std::optional<std::size_t> Read(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t got = ::read(file_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::nullopt;  // EISDIR for a folder, EIO, ...
    }
  }
  std::string Why_Not_Open() const { return error_ == EACCES ? "access is denied" : std::strerror(error_); }

 private:
  int file_;
  int error_;
};

FileStamp Stamp_Of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {true, static_cast<std::uint64_t>(status.st_size),
          static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(status.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(status.st_ino)};
}

void Pause_Briefly() { ::usleep(kSteadyPauseMs * 1000); }

#endif

// Fills `buffer` as far as the file goes: a short count only at the end of the file.
std::optional<std::size_t> Read_Full(ReadHandle& file, char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const std::optional<std::size_t> got = file.Read(buffer + filled, size - filled);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

// Candidates still holding the same bytes as the file read, each with its open handle.
struct OpenCandidate {
  std::size_t index;
  std::unique_ptr<ReadHandle> file;
};

}  // namespace

std::string Why_Unreadable(const std::string& path) {
  const PathKind kind = Kind_Of(path);
  if (kind != PathKind::File) return "it is " + Kind_Words(kind);
  ReadHandle file(path);
  if (!file.Is_Open()) return file.Why_Not_Open();
  char byte = 0;
  return file.Read(&byte, 1) ? std::string() : "reading it fails";
}

std::optional<std::string> Read_File(const std::string& path, std::size_t most_bytes) {
  ReadHandle file(path);
  if (!file.Is_Open()) return std::nullopt;
  std::string content;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    const std::optional<std::size_t> got = file.Read(buffer.get(), kBufferSize);
    if (!got) return std::nullopt;
    if (*got == 0) return content;
    if (content.size() + *got > most_bytes) return std::nullopt;
    content.append(buffer.get(), *got);
  }
}

bool Same_Content(const std::string& path, const std::string& other) {
  const std::optional<std::uint64_t> size = File_Size(path);
  if (!size || size != File_Size(other)) return false;
  ReadHandle first(path), second(other);
  if (!first.Is_Open() || !second.Is_Open()) return false;
  std::unique_ptr<char[]> one(new char[kBufferSize]), two(new char[kBufferSize]);
  for (;;) {
    const std::optional<std::size_t> got = Read_Full(first, one.get(), kBufferSize);
    if (!got || Read_Full(second, two.get(), kBufferSize) != got) return false;
    if (*got == 0) return true;
    if (std::memcmp(one.get(), two.get(), *got) != 0) return false;
  }
}

FileMatch Match_Steady(const std::string& path, const std::vector<std::string>& candidates) {
  return Match_Steady(path, candidates, Pause_Briefly);
}

FileMatch Match_Steady(const std::string& path, const std::vector<std::string>& candidates,
                       const std::function<void()>& after_read) {
  const FileStamp before = Stamp_Of(path);
  if (!before.found) return {ReadOutcome::Missing, {}};
  ReadHandle file(path);
  std::vector<OpenCandidate> alike;
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    if (File_Size(candidates[index]) != before.size) continue;
    auto candidate = std::make_unique<ReadHandle>(candidates[index]);
    if (candidate->Is_Open()) alike.push_back({index, std::move(candidate)});
  }
  // The file is read to its end even when no candidate is left: a read that fails tells
  // an unreadable file, and the whole read is what the stamps must hold steady across.
  std::unique_ptr<char[]> buffer(new char[kBufferSize]), theirs(new char[kBufferSize]);
  bool readable = file.Is_Open();
  std::uint64_t total = 0;
  while (readable) {
    const std::optional<std::size_t> got = Read_Full(file, buffer.get(), kBufferSize);
    if (!got) {
      readable = false;
      break;
    }
    total += *got;
    alike.erase(std::remove_if(alike.begin(), alike.end(),
                               [&](OpenCandidate& candidate) {
                                 return Read_Full(*candidate.file, theirs.get(), kBufferSize) != got ||
                                        std::memcmp(buffer.get(), theirs.get(), *got) != 0;
                               }),
                alike.end());
    if (*got < kBufferSize) break;
  }
  after_read();
  const FileStamp after = Stamp_Of(path);
  if (!(after == before)) return {ReadOutcome::Changing, {}};
  if (!readable) return {ReadOutcome::Unreadable, {}};
  if (total != before.size) return {ReadOutcome::Changing, {}};
  FileMatch match{ReadOutcome::Read, {}};
  for (const OpenCandidate& candidate : alike) match.matches.push_back(candidate.index);
  return match;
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

std::string Absolute_Path(const std::string& folder) {
#ifdef _WIN32
  char resolved[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameA(folder.c_str(), sizeof resolved, resolved, nullptr);
  if (length == 0 || length >= sizeof resolved) return folder;
  std::string text(resolved, length);
  // "C:\Server\." and "C:\Server\" both name C:\Server; a root keeps its separator.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "\\.") == 0) text.resize(text.size() - 2);
  if (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
#else
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return folder;
  std::string text = resolved;
  ::free(resolved);
  return text;
#endif
}

}  // namespace harvane_check
