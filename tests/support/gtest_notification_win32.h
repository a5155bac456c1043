// Force-included into GoogleTest and the tests on Windows. MinGW's win32 thread model has no
// std::mutex, on which GoogleTest builds its Notification; GoogleTest then lets a project
// supply its own. The tests run on one thread, so no one ever waits for a notification.
#pragma once

namespace testing {
namespace internal {

class Notification {
 public:
  void Notify() { notified_ = true; }
  void WaitForNotification() const {}  // single-threaded: the notice has always come
  bool notified() const { return notified_; }

 private:
  bool notified_ = false;
};

}  // namespace internal
}  // namespace testing
