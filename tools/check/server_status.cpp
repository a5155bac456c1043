#include "check/server_status.h"

#include <functional>

#include "check/file_system.h"

namespace harvane_check {
namespace {

std::string Data_Path(const MapEntry& map) { return Platform_Path(Data_Destination_Path(map)); }

// Beyond this many present versions, data's file is not compared with them: that many files
// held open at once would be more than a server folder ever needs.
constexpr std::int64_t kMostVersionsMatched = 256;

MapStatus Status_Of(const std::string& folder, const MapEntry& map, const RowReport& row,
                    const std::function<void()>* after_read) {
  std::vector<std::int32_t> present;
  for (const VersionRange& range : row.versions) {
    if (range.state != VersionState::Present) continue;
    for (std::int64_t version = range.first; version <= range.last && std::int64_t(present.size()) < kMostVersionsMatched;
         ++version) {
      present.push_back(static_cast<std::int32_t>(version));
    }
  }
  std::vector<std::string> paths;
  for (const std::int32_t version : present) paths.push_back(Joined(folder, Source_Path(map, version)));
  const std::string data_path = Joined(folder, Data_Path(map));
  const FileMatch data = after_read ? Match_Steady(data_path, paths, *after_read) : Match_Steady(data_path, paths);
  switch (data.outcome) {
    case ReadOutcome::Missing: return {DataHolds::NoFile, {}, {}};
    case ReadOutcome::Unreadable: return {DataHolds::Unreadable, {}, Why_Unreadable(data_path)};
    case ReadOutcome::Changing: return {DataHolds::BeingReplaced, {}, {}};
    case ReadOutcome::Read: break;
  }
  if (data.matches.empty()) return {DataHolds::NoneOfThem, {}, {}};
  MapStatus status{DataHolds::Versions, {}, {}};
  for (const std::size_t index : data.matches) status.versions.push_back(present[index]);
  return status;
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
      return Data_Path(map) + " cannot be read (" + status.cause + ")";
  }
  return {};
}

ServerStatus Read_Server_Status(const std::string& folder, const ServerReport& report, ServerCopies copies) {
  ServerStatus status;
  if (!report.data_found) return status;
  const std::function<void()> no_pause = [] {};
  const std::function<void()>* after_read = copies == ServerCopies::NoneMeanwhile ? &no_pause : nullptr;
  for (std::size_t row = 0; row < kMapCount; ++row) {
    if (report.rows[row].count > 0) status[row] = Status_Of(folder, MapCatalogue[row], report.rows[row], after_read);
  }
  return status;
}

MapStatus Read_Map_Status(const std::string& folder, const ServerReport& report, std::size_t row,
                          const std::function<void()>& after_read) {
  return Status_Of(folder, MapCatalogue[row], report.rows[row], &after_read);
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
      case DataHolds::Unreadable:
        // A folder or a marked file there is an error of the check already.
        if (report.rows[row].data_file_blocked.empty()) {
          findings.push_back({Severity::Warning, key + Data_Path(map) + " cannot be read (" + status[row].cause + ")"});
        }
        break;
      // Before the server's first start data has none: the status line says so, once.
      case DataHolds::NoFile:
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
