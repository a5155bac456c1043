// Checks a server folder the way the plug-in will meet it: Harvane.ini read as the plug-in
// reads it (section General, the catalogue keys, an absent key counting 0), the data folder,
// and for each configured map the level file of every version 1..count, at the path the
// plug-in copies from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rotation/map_catalogue.h"

namespace harvane_check {

// A note tells what the plug-in will do with something that is correct as written; it does
// not change the exit status.
enum class Severity { Note, Warning, Error };

struct Finding {
  Severity severity;
  std::string text;
};

enum class CountSource {
  Absent,        // no such key: the count is 0
  Written,       // a plain integer
  NotAnInteger,  // written, but what the server makes of it is not defined; counted as 0 here
};

enum class VersionState {
  Present,        // the level file is there
  FolderMissing,  // the copy would fail with Windows error 3
  FileMissing,    // the folder is there, the file is not: error 2
  NotAFile,       // something else has the file's name: error 5
  Unreadable,     // a file that cannot be opened for reading: error 5
};

// Versions first..last, all in the same state.
struct VersionRange {
  std::int32_t first;
  std::int32_t last;
  VersionState state;
};

struct RowReport {
  std::int32_t count = 0;  // the count the plug-in works with
  CountSource source = CountSource::Absent;
  std::string written_key;    // spelling in the file, when written
  std::string written_value;  // when written
  int line = 0;               // line of the entry, when written
  // Covers 1..count in order when count > 0; neighbouring ranges differ in state.
  std::vector<VersionRange> versions;
  // Why no copy can replace the map's level file in data ("is read-only", "is a folder"),
  // or "" when copies can: then every copy into data fails and data keeps what it holds.
  std::string data_file_blocked;

  bool Version_Present(std::int32_t version) const;
  std::int32_t Versions_In(VersionState state) const;
};

struct ServerReport {
  std::string folder;          // as the system resolves it: absolute
  std::string folder_written;  // as the administrator wrote it; "" when none was given
  bool settings_found = false;
  std::size_t general_entries = 0;  // entries in section General
  bool data_found = false;
  std::array<RowReport, kMapCount> rows;
  std::vector<Finding> findings;  // settings and folders first, then the maps in catalogue order

  std::size_t Errors() const;
  std::size_t Warnings() const;  // notes are neither
  int Configured_Maps() const;  // rows with a count above 0
  // 0: all well; 1: warnings only; 2: errors.
  int Exit_Status() const;
};

// The path the plug-in copies version `version` of `map` from, relative to the server folder,
// in this platform's form.
std::string Source_Path(const MapEntry& map, std::int32_t version);

// The version that a folder named `name` holds of `map` as the plug-in finds it ("Complex2":
// 2), letter case matched as this system matches names; nothing for any other name, near
// misses ("Complex02", "Complex 2") included.
std::optional<std::int32_t> Version_Of_Folder_Name(const std::string& name, const MapEntry& map);

// `folder` must exist; paths in the findings are relative to it, in this platform's form.
// Every count from INT32_MIN to INT32_MAX gives a finished report: no loop visits versions
// one by one beyond those whose folders are there.
ServerReport Check_Server_Folder(const std::string& folder);

}  // namespace harvane_check
