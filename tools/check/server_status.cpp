#include "check/server_status.h"

#include "check/file_system.h"

namespace harvane_check {
namespace {

std::string Data_Path(const MapEntry& map) { return Platform_Path(Data_Destination_Path(map)); }

std::vector<std::int32_t> Versions_Holding(const std::string& folder, const MapEntry& map, const RowReport& row,
                                           const std::string& content) {
  std::vector<std::int32_t> versions;
  for (const VersionRange& range : row.versions) {
    if (range.state != VersionState::Present) continue;
    for (std::int32_t version = range.first; version <= range.last; ++version) {
      const std::optional<std::string> version_content = Read_File(Joined(folder, Source_Path(map, version)));
      if (version_content == content) versions.push_back(version);
    }
  }
  return versions;
}

MapStatus Status_Of(const std::string& folder, const MapEntry& map, const RowReport& row) {
  FileRead data = Read_Steady(Joined(folder, Data_Path(map)));
  switch (data.outcome) {
    case ReadOutcome::Missing: return {DataHolds::NoFile, {}};
    case ReadOutcome::Unreadable: return {DataHolds::Unreadable, {}};
    case ReadOutcome::Changing: return {DataHolds::BeingReplaced, {}};
    case ReadOutcome::Read: break;
  }
  std::vector<std::int32_t> versions = Versions_Holding(folder, map, row, data.content);
  if (versions.empty()) return {DataHolds::NoneOfThem, {}};
  return {DataHolds::Versions, std::move(versions)};
}

std::string Number_List(const std::vector<std::int32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

}  // namespace

std::string Status_Text(const MapStatus& status, const MapEntry& map) {
  const std::string next_play = std::string("the next play of ") + map.map_file_name + " loads it";
  switch (status.holds) {
    case DataHolds::Versions:
      if (status.versions.size() == 1) {
        const std::int32_t version = status.versions.front();
        return "data holds version " + std::to_string(version) + " (" + Source_Path(map, version) + "): " + next_play;
      }
      return "data holds versions " + Number_List(status.versions) + " alike (they are the same file): " + next_play;
    case DataHolds::NoneOfThem:
      return Data_Path(map) + " is none of the map's versions: usually the server has not run with Harvane since "
             "the versions were made, or the last copy failed and the server's console shows why";
    case DataHolds::NoFile:
      return std::string("data has no ") + map.level_file_name +
             ": Harvane copies version 1 there when the server starts; if it has started, its console shows why that failed";
    case DataHolds::BeingReplaced:
      return Data_Path(map) + " is being replaced (it changed while it was read): run again in a moment";
    case DataHolds::Unreadable:
      return Data_Path(map) + " cannot be read";
  }
  return {};
}

ServerStatus Read_Server_Status(const std::string& folder, const ServerReport& report) {
  ServerStatus status;
  if (!report.data_found) return status;
  for (std::size_t row = 0; row < kMapCount; ++row) {
    if (report.rows[row].count > 0) status[row] = Status_Of(folder, MapCatalogue[row], report.rows[row]);
  }
  return status;
}

std::vector<Finding> Status_Findings(const ServerStatus& status, const ServerReport& report) {
  std::vector<Finding> findings;
  if (!report.data_found) return findings;  // an error of its own already
  for (std::size_t row = 0; row < kMapCount; ++row) {
    if (report.rows[row].count <= 0) continue;
    const MapEntry& map = MapCatalogue[row];
    const std::string key = std::string(map.key) + ": ";
    switch (status[row].holds) {
      case DataHolds::NoneOfThem: findings.push_back({Severity::Warning, key + Data_Path(map) + " is none of its versions"}); break;
      case DataHolds::NoFile: findings.push_back({Severity::Warning, key + "data has no " + map.level_file_name}); break;
      case DataHolds::Unreadable: findings.push_back({Severity::Warning, key + Data_Path(map) + " cannot be read"}); break;
      case DataHolds::Versions:
      case DataHolds::BeingReplaced: break;
    }
  }
  return findings;
}

std::optional<PlanStart> Plan_Start_Now(const MapStatus& status) {
  if (status.holds != DataHolds::Versions || status.versions.size() != 1) return std::nullopt;
  return Data_Holding(status.versions.front());
}

}  // namespace harvane_check
