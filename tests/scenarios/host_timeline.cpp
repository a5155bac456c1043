#include "host_timeline.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

const char* Kind_Name(HostEventKind kind) {
  switch (kind) {
    case HostEventKind::Console: return "console";
    case HostEventKind::MessageBox: return "message box";
    case HostEventKind::CopyIntoData: return "written into data";
    case HostEventKind::DeleteFromData: return "deleted from data";
    case HostEventKind::IniOpen: return "INI open";
    case HostEventKind::IniRead: return "INI read";
    case HostEventKind::IniRelease: return "INI release";
    case HostEventKind::Allocate: return "allocate";
    case HostEventKind::Free: return "free";
  }
  return "?";
}

HostEventKind Kind_Of(substitute_host::HostCall call) {
  switch (call) {
    case substitute_host::HostCall::Allocate: return HostEventKind::Allocate;
    case substitute_host::HostCall::Free: return HostEventKind::Free;
    case substitute_host::HostCall::IniOpen: return HostEventKind::IniOpen;
    case substitute_host::HostCall::IniRead: return HostEventKind::IniRead;
    case substitute_host::HostCall::IniRelease: return HostEventKind::IniRelease;
  }
  throw std::invalid_argument("unknown host call");
}

}  // namespace

std::string Describe(const HostEvent& event) { return std::string(Kind_Name(event.kind)) + " " + event.detail; }

void HostTimeline::End_Call() {
  if (!partial_line_.empty()) events_.push_back({HostEventKind::Console, std::exchange(partial_line_, {})});
  Record_Data_Changes();
}

void HostTimeline::Record(HostEventKind kind, const std::string& detail) {
  Record_Data_Changes();
  events_.push_back({kind, detail});
}

void HostTimeline::Record(substitute_host::HostCall call, const std::string& detail) { Record(Kind_Of(call), detail); }

void HostTimeline::Console(const char* bytes, std::size_t length) {
  for (std::size_t at = 0; at < length; ++at) {
    partial_line_ += bytes[at];
    if (bytes[at] == '\n') Record(HostEventKind::Console, std::exchange(partial_line_, {}));
  }
}

void HostTimeline::File_Changed(HostEventKind kind, const std::string& path) {
  const std::filesystem::path file(path);
  std::error_code not_there;
  if (std::filesystem::equivalent(file.parent_path(), "data", not_there)) Record(kind, file.filename().string());
}
