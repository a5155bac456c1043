// The plug-in's console, seen as it is written: during one call standard output goes to a
// file, then what was written is passed on to the real standard output unchanged and handed
// to the caller, who reads the copy failures from it. The plug-in writes through the C
// library's stdout (on Windows msvcrt's, which this program shares), so the descriptor
// beneath it is the one place both can be caught.
#pragma once

#include <functional>
#include <string>

namespace harvane_host {

class ConsoleCapture {
 public:
  // `file`: where a call's output waits; made at once, removed by the destructor.
  explicit ConsoleCapture(std::string file);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  bool Ready() const { return file_descriptor_ >= 0; }
  // Runs `call`; what it wrote to standard output is written there after it, and returned.
  // Without Ready() the output goes straight through and nothing is returned.
  std::string Run(const std::function<void()>& call);

 private:
  std::string file_;
  int file_descriptor_ = -1;
};

}  // namespace harvane_host
