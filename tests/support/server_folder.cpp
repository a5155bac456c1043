#include "server_folder.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "file_bytes.h"

namespace fs = std::filesystem;

namespace {

// A new, empty folder in the system's temporary folder.
fs::path Make_Unique_Folder(const std::string& stem) {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / (stem + std::to_string(random() % 1000000000u));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("cannot create a server folder");
}

// Read-only files and folders stop a removal (on Windows even the super-user's): give every
// entry its owner's write permission back first.
void Remove_Tree(const fs::path& root) {
  std::error_code error;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    if (!entry->is_symlink(ignored)) fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root, error);  // a temporary folder left behind is not worth failing a test for
}

}  // namespace

ServerFolder::ServerFolder() {
  std::error_code error;
  previous_folder_ = fs::current_path(error).string();
  path_ = Make_Unique_Folder("harvane-server-").string();
  fs::current_path(path_, error);
  if (error) throw std::runtime_error("cannot enter the server folder " + path_);
  fs::create_directory("data", error);
}

ServerFolder::ServerFolder(const std::string& made_path) : path_(made_path), made_here_(false) {
  std::error_code error;
  previous_folder_ = fs::current_path(error).string();
  fs::current_path(path_, error);
  if (error) throw std::runtime_error("cannot enter the server folder " + path_);
}

ServerFolder::~ServerFolder() {
  std::error_code error;
  if (!previous_folder_.empty()) fs::current_path(previous_folder_, error);
  if (made_here_) Remove_Tree(path_);
}

void ServerFolder::Write(const std::string& relative_path, const std::string& content) const {
  const fs::path full = fs::path(path_) / relative_path;
  std::error_code error;
  fs::create_directories(full.parent_path(), error);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ServerFolder::Read(const std::string& relative_path) const {
  return File_Bytes(path_ + "/" + relative_path);
}

bool ServerFolder::Exists(const std::string& relative_path) const {
  std::error_code error;
  return fs::exists(fs::path(path_) / relative_path, error);
}

void ServerFolder::Remove(const std::string& relative_path) const {
  std::error_code error;
  fs::remove(fs::path(path_) / relative_path, error);
}

void ServerFolder::Write_Versions(const std::string& key, const std::string& level_file, int versions) const {
  for (int version = 1; version <= versions; ++version) {
    Write(key + std::to_string(version) + "/" + level_file, Version_Content(key, version));
  }
}

void ServerFolder::Write_Settings(const std::vector<std::pair<std::string, std::string>>& general) const {
  std::string text = "[General]\n";
  for (const auto& [key, value] : general) text += key + "=" + value + "\n";
  Write("Harvane.ini", text);
}
