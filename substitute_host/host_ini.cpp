#include "host_ini.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace substitute_host {
namespace {

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

HostIniFile HostIniFile::Read_From_Data_Folder(const std::string& file_name) { return Read("data/" + file_name); }

// Bytes as they are: a byte-order mark before the first section hides that section, as a
// reader that does not know the mark would.
HostIniFile HostIniFile::Read(const std::string& path) {
  HostIniFile file;
  // Reading a folder through a stream throws: a folder holds no settings.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return file;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lowered(Trimmed(line.substr(1, line.size() - 2)));
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    auto& entries = file.sections_[section];
    const std::string key = Lowered(Trimmed(line.substr(0, equals)));
    if (!entries.count(key)) entries[key] = Trimmed(line.substr(equals + 1));
  }
  return file;
}

bool HostIniFile::Has_Section(const std::string& section) const { return sections_.count(Lowered(section)) != 0; }

std::int32_t HostIniFile::Get_Int(const std::string& section, const std::string& key,
                                  std::int32_t default_value) const {
  const auto in_section = sections_.find(Lowered(section));
  if (in_section == sections_.end()) return default_value;
  const auto value = in_section->second.find(Lowered(key));
  if (value == in_section->second.end()) return default_value;
  // C strtol where long has 32 bits (the host's Windows): the leading whole number, held to
  // the 32-bit range, on every build alike.
  const long long read = std::strtoll(value->second.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(read, INT32_MIN, INT32_MAX));
}

bool Staged_Settings_Copy_Present() {
  struct stat status {};
  return ::stat("data/TEMPHarvane.ini", &status) == 0;
}

}  // namespace substitute_host
