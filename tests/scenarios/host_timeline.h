// Everything the host can observe of the plug-in, in one list in the order it happened:
// console lines, warning boxes, files written into or deleted from data, INI calls and
// allocator calls. Order rules (every box before the settings are read, the staged copy
// before the host opens it, ...) can only be checked on one list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "substitute_host.h"

enum class HostEventKind { Console, MessageBox, CopyIntoData, DeleteFromData, IniOpen, IniRead, IniRelease, Allocate, Free };

struct HostEvent {
  HostEventKind kind;
  std::string detail;  // the console line, the box's caption, the file in data, the INI file or key, the size
};

std::string Describe(const HostEvent& event);

// Files in data: on Linux watched, since the twin's copies happen inside its own code, and a
// change shows up at the next event or at the end of the call; on Windows told as they happen
// by the recorders in the DLL's import table (File_Changed).
class HostTimeline {
 public:
  HostTimeline();
  ~HostTimeline();
  HostTimeline(const HostTimeline&) = delete;
  HostTimeline& operator=(const HostTimeline&) = delete;

  // Around each call into the plug-in: changes to data before it are not the plug-in's.
  void Begin_Call();
  void End_Call();

  void Record(HostEventKind kind, const std::string& detail);
  void Record(substitute_host::HostCall call, const std::string& detail);
  void Console(const char* bytes, std::size_t length);  // one event per line
  // A file the plug-in wrote or deleted, by the path it gave: recorded when it lies in data.
  void File_Changed(HostEventKind kind, const std::string& path);

  const std::vector<HostEvent>& Events() const { return events_; }

 private:
  void Record_Data_Changes();

  int watcher_ = -1;  // Linux: the inotify descriptor watching data
  std::string partial_line_;
  std::vector<HostEvent> events_;
};
