// The little the checker asks of the file system, on Windows and Linux alike.
#pragma once

#include <optional>
#include <functional>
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

enum class PathKind { Missing, File, Folder, Other };

PathKind Kind_Of(const std::string& path);
// The names in a folder (no "." or ".."), sorted; empty when it cannot be read.
std::vector<std::string> Folder_Names(const std::string& folder);
// "read-only", "hidden", "read-only and hidden" or "": the marks that stop a copy from
// replacing a file (copy error 5). On Linux they are read as Wine keeps them: read-only when
// no one may write the file, hidden where Wine recorded it (extended attribute user.DOSATTRIB).
std::string Marks_Against_Replacement(const std::string& path);
// The whole content of a file, or nothing when it cannot be read.
enum class ReadOutcome { Read, Missing, Unreadable, Changing };

struct FileRead {
  ReadOutcome outcome;
  std::string content;  // with Read only
};

// Reads a file that a running server may be replacing, twice, a moment apart: two reads that
// differ, or a size or time of last write that moves meanwhile, make it Changing.
FileRead Read_Steady(const std::string& path);
// The same, with `between_reads` run where the pause goes: the tests make a server's copy
// happen there, at the worst moment, every time.
FileRead Read_Steady(const std::string& path, const std::function<void()>& between_reads);
// The whole content of a file, or nothing when it cannot be read. On Windows the file is
// opened sharing reading, writing and deletion, so a running server copying over it is never
// hindered; on Linux, where nothing locks a file, a plain read is as harmless. Either way it
// is closed before this returns.
std::optional<std::string> Read_File(const std::string& path);

// A path written with backslashes (the plug-in's form) in this platform's form.
std::string Platform_Path(std::string path);
// `folder` and a relative path joined with this platform's separator; "." stays out.
std::string Joined(const std::string& folder, const std::string& relative);

}  // namespace harvane_check
