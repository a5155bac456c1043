/*
 * Helpers that strip or restore write permission on a path and classify a path's type without
 * following symlinks, reporting failure as false instead of throwing.
 */
#include "file_system_faults.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// On Windows the owner's write bit is the read-only attribute.
bool Make_Read_Only(const std::string& path) {
  std::error_code error;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, error);
  return !error;
}

bool Make_Writable(const std::string& path) {
  std::error_code error;
  // Only the owner's write bit is restored, so group and others stay non-writable after a
  // Make_Read_Only round trip.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
  return !error;
}

bool Is_Directory(const std::string& path) {
  std::error_code error;
  // A symlink to a directory yields false, and a failed or missing lookup also yields false.
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

bool Is_Regular_File(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}
