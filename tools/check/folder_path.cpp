#include "check/folder_path.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace harvane_check {
namespace {

std::vector<std::string> Parts_Of(const std::string& path, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(separator, start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Joined_Parts(const std::vector<std::string>& parts, std::size_t first, char separator) {
  std::string text;
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (i > first) text += separator;
    text += parts[i];
  }
  return text;
}

std::string Posix_Folder(const std::string& written) {
  if (written.empty()) return written;
  const std::string rest = Joined_Parts(Parts_Of(written, '/'), 0, '/');
  return written[0] == '/' ? "/" + rest : rest;
}

// Where a Windows path starts from, and what follows it.
struct WindowsStart {
  std::string root;  // "C:\", "C:", "\", "\\host\share\" or ""
  std::vector<std::string> parts;
  bool absolute = false;  // ".." at the root stays at the root
};

WindowsStart Start_Of(const std::string& path) {
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (drive) {
    const bool absolute = path.size() > 2 && path[2] == '\\';
    return {path.substr(0, 2) + (absolute ? "\\" : ""), Parts_Of(path.substr(2), '\\'), absolute};
  }
  std::vector<std::string> parts = Parts_Of(path, '\\');
  if (path.rfind("\\\\", 0) == 0) {
    const auto share_end = parts.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(parts.size(), 2));
    const std::string root = "\\\\" + Joined_Parts({parts.begin(), share_end}, 0, '\\') + "\\";
    return {root, {share_end, parts.end()}, true};
  }
  const bool rooted = !path.empty() && path[0] == '\\';
  return {rooted ? "\\" : "", std::move(parts), rooted};
}

std::string Windows_Folder(std::string path) {
  if (path.empty()) return path;
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) return path;
  const WindowsStart start = Start_Of(path);
  std::vector<std::string> kept;
  for (const std::string& part : start.parts) {
    if (part == ".") continue;
    if (part != "..") {
      kept.push_back(part);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!start.absolute) {
      kept.push_back(part);
    }
  }
  if (kept.empty() && !start.absolute) return start.root + ".";
  return start.root + Joined_Parts(kept, 0, '\\');
}

}  // namespace

std::string Folder_For_Access(const std::string& written, PathStyle style) {
  return style == PathStyle::Windows ? Windows_Folder(written) : Posix_Folder(written);
}

}  // namespace harvane_check
