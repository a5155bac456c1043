// The twin copies into data inside its own library, where no call of it can be redirected, so
// data is watched (inotify), and the emulator's driver watches it the same way: a change shows
// up at the next event the timeline records, or at the end of the call.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host_timeline.h"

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
