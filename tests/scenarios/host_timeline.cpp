#include "host_timeline.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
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

HostTimeline::HostTimeline() : watcher_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (watcher_ < 0) throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
}

HostTimeline::~HostTimeline() { ::close(watcher_); }

void HostTimeline::Begin_Call() {
  // Watched anew each call: a scenario may have made data (again) since.
  ::inotify_add_watch(watcher_, "data", IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
  const std::size_t before = events_.size();
  Record_Data_Changes();
  events_.resize(before);
}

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

void HostTimeline::Record_Data_Changes() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(watcher_, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* change = reinterpret_cast<const inotify_event*>(buffer + at);
      if (change->len != 0) {
        const bool deleted = (change->mask & IN_DELETE) != 0;
        events_.push_back({deleted ? HostEventKind::DeleteFromData : HostEventKind::CopyIntoData, change->name});
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + change->len);
    }
  }
}
