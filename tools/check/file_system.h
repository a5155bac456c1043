// The little the checker asks of the file system, on Windows and Linux alike. Files are read
// in pieces of one buffer: memory stays the same however large the level files are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harvane_check {

// Windows file names match regardless of letter case; Linux ones do not.
#ifdef _WIN32
constexpr bool kNamesMatchIgnoringCase = true;
constexpr char kSeparator = '\\';
#else
constexpr bool kNamesMatchIgnoringCase = false;
constexpr char kSeparator = '/';
#endif

// BrokenLink: a symbolic link whose target is not there (Linux); a copy from it fails as
// from a missing file, a copy over it replaces the link.
enum class PathKind { Missing, File, Folder, BrokenLink, Other };

PathKind Kind_Of(const std::string& path);
// What stands at `path` in words, for a finding: "a folder", "a link to a file that is not there".
std::string Kind_Words(PathKind kind);
// The size of a file, or nothing when there is no file there.
std::optional<std::uint64_t> File_Size(const std::string& path);
// The names in a folder (no "." or ".."), sorted; empty when it cannot be read.
std::vector<std::string> Folder_Names(const std::string& folder);
// The marks that stop a copy from replacing a file (copy error 5), in words and in this order:
// "read-only", "hidden", "marked system"; none for a file without them. On Linux they are read
// as Wine keeps them: read-only when no one may write the file, hidden and system where Wine
// recorded them (the extended attribute user.DOSATTRIB).
std::vector<std::string> Marks_Against_Replacement(const std::string& path);
// Why a file cannot be opened for reading, in words ("access is denied"); "" when it can.
std::string Why_Unreadable(const std::string& path);

// The whole content of a small file (the settings), or nothing when it cannot be read or is
// longer than `most_bytes`. On Windows the file is opened sharing reading, writing and
// deletion, so a running server copying over it is never hindered; on Linux, where nothing
// locks a file, a plain read is as harmless. Either way it is closed before this returns.
std::optional<std::string> Read_File(const std::string& path, std::size_t most_bytes);

// True when both files can be read and hold the same bytes: the sizes first, then the bytes
// a buffer at a time, stopping at the first difference.
bool Same_Content(const std::string& path, const std::string& other);

enum class ReadOutcome { Read, Missing, Unreadable, Changing };

struct FileMatch {
  ReadOutcome outcome;
  std::vector<std::size_t> matches;  // with Read: the indices of the candidates holding the same bytes
};

// Which of `candidates` hold the bytes of `path`, a file that a running server may be
// replacing: `path` is read once, beside every candidate of its size. A size, time of last
// write or (on Linux) file identity that moves during the read or in a short pause after it
// makes it Changing.
FileMatch Match_Steady(const std::string& path, const std::vector<std::string>& candidates);
// The same, with `after_read` run where the pause goes: the tests make a server's copy
// happen there, at the worst moment, every time.
FileMatch Match_Steady(const std::string& path, const std::vector<std::string>& candidates,
                       const std::function<void()>& after_read);

// A path written with backslashes (the plug-in's form) in this platform's form.
std::string Platform_Path(std::string path);
// `folder` and a relative path joined with this platform's separator; "." stays out.
std::string Joined(const std::string& folder, const std::string& relative);
// `folder` (or a file; it exists) as the system resolves it: absolute, as C:\Server or
// /srv/server; as given when it cannot be resolved.
std::string Absolute_Path(const std::string& folder);

}  // namespace harvane_check
