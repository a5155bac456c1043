#include "host/scratch_folder.h"

#include <filesystem>
#include <optional>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "check/server_check.h"

namespace harvane_host {
namespace {

namespace fs = std::filesystem;

int Process_Number() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// A file copied with the marks a copy over it must meet. Windows' own copy gives the target
// the source's attributes; on Linux the marks are where Wine keeps them: read-only in the
// permission bits, hidden and system in the extended attribute user.DOSATTRIB.
bool Copy_File_With_Marks(const fs::path& from, const fs::path& to, std::error_code& error) {
#if defined(_WIN32)
  if (CopyFileA(from.string().c_str(), to.string().c_str(), TRUE)) return true;
  error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
  return false;
#else
  if (!fs::copy_file(from, to, error)) return false;
  const fs::perms permissions = fs::status(from, error).permissions();
  if (!error) fs::permissions(to, permissions, error);
  char marks[256];
  const ssize_t size = ::getxattr(from.c_str(), "user.DOSATTRIB", marks, sizeof marks);
  if (size > 0) ::setxattr(to.c_str(), "user.DOSATTRIB", marks, static_cast<std::size_t>(size), 0);
  return !error;
#endif
}

void Clear_Read_Only(const fs::path& path) {
#if defined(_WIN32)
  SetFileAttributesA(path.string().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ignored);
#endif
}

// One entry where the plug-in expects a file or a folder, copied as what it is.
void Copy_Entry(const fs::path& from, const fs::path& to, std::vector<std::string>& failures) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(from, error);
  if (error || !fs::exists(status)) return;
  if (fs::is_symlink(status)) {
    fs::copy_symlink(from, to, error);
  } else if (fs::is_directory(status)) {
    fs::create_directory(to, error);
  } else {
    Copy_File_With_Marks(from, to, error);
  }
  if (error) {
    failures.push_back("cannot copy " + from.string() + " into the scratch folder (" + error.message() +
                       "): the rehearsal goes on without it");
  }
}

// A version folder, with the level file in it when the folder is one.
void Copy_Version(const fs::path& from, const fs::path& to, const MapEntry& map, std::vector<std::string>& failures) {
  Copy_Entry(from, to, failures);
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(from, error))) {
    Copy_Entry(from / map.level_file_name, to / map.level_file_name, failures);
  }
}

}  // namespace

std::string Make_Scratch_Folder(std::string& why) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) {
    why = "no temporary folder: " + error.message();
    return {};
  }
  const std::string stem = "harvane-rehearsal-" + std::to_string(Process_Number()) + "-";
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const fs::path folder = temporary / (stem + std::to_string(attempt));
    if (fs::create_directory(folder, error)) return folder.string();
    if (error) {
      why = "cannot make a folder in " + temporary.string() + ": " + error.message();
      return {};
    }
  }
  why = "100 rehearsal folders of this process number already lie in " + temporary.string();
  return {};
}

std::vector<std::string> Copy_Server_Folder(const std::string& from, const std::string& to,
                                            const std::array<std::int32_t, kMapCount>& counts) {
  std::vector<std::string> failures;
  std::error_code error;
  fs::create_directory(to, error);
  if (error) return {"cannot make " + to + ": " + error.message()};
  const fs::path source(from), target(to);
  Copy_Entry(source / "Harvane.ini", target / "Harvane.ini", failures);
  Copy_Entry(source / "data", target / "data", failures);
  if (fs::is_directory(fs::symlink_status(source / "data", error))) {
    for (const MapEntry& map : MapCatalogue) {
      Copy_Entry(source / "data" / map.level_file_name, target / "data" / map.level_file_name, failures);
    }
  }
  // The folder's own entries, not the counts, bound the work: a count may be 2147483647.
  for (fs::directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    for (std::size_t row = 0; row < kMapCount; ++row) {
      const std::optional<std::int32_t> version = harvane_check::Version_Of_Folder_Name(name, MapCatalogue[row]);
      if (version && *version <= counts[row]) Copy_Version(entry->path(), target / name, MapCatalogue[row], failures);
    }
  }
  if (error) failures.push_back("cannot list " + from + ": " + error.message());
  return failures;
}

bool Remove_Folder(const std::string& folder) {
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (!entry->is_symlink(error)) Clear_Read_Only(entry->path());
  }
  fs::remove_all(folder, error);
  return !error && !fs::exists(fs::symlink_status(folder, error));
}

}  // namespace harvane_host
