#include "host/console_capture.h"

#include <fcntl.h>

#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#define HOST_OPEN _open
#define HOST_DUP _dup
#define HOST_DUP2 _dup2
#define HOST_CLOSE _close
#define HOST_READ _read
#define HOST_LSEEK _lseek
#define HOST_CHSIZE _chsize
// Binary: the plug-in's line ends reach the file as written; the real standard output,
// in text mode as on the server, turns them into CR LF when they are passed on.
constexpr int kOpenFlags = _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY;
constexpr int kOpenMode = _S_IREAD | _S_IWRITE;
#else
#include <unistd.h>
#define HOST_OPEN open
#define HOST_DUP dup
#define HOST_DUP2 dup2
#define HOST_CLOSE close
#define HOST_READ read
#define HOST_LSEEK lseek
#define HOST_CHSIZE ftruncate
constexpr int kOpenFlags = O_RDWR | O_CREAT | O_TRUNC;
constexpr int kOpenMode = 0600;
#endif

namespace harvane_host {

ConsoleCapture::ConsoleCapture(std::string file) : file_(std::move(file)) {
  file_descriptor_ = HOST_OPEN(file_.c_str(), kOpenFlags, kOpenMode);
}

ConsoleCapture::~ConsoleCapture() {
  if (file_descriptor_ < 0) return;
  HOST_CLOSE(file_descriptor_);
  std::remove(file_.c_str());
}

std::string ConsoleCapture::Run(const std::function<void()>& call) {
  std::fflush(stdout);
  const int console = Ready() ? HOST_DUP(1) : -1;
  if (console < 0) {
    call();
    return {};
  }
  HOST_LSEEK(file_descriptor_, 0, SEEK_SET);
  HOST_CHSIZE(file_descriptor_, 0);
  HOST_DUP2(file_descriptor_, 1);
  call();
  std::fflush(stdout);
  HOST_DUP2(console, 1);
  HOST_CLOSE(console);

  std::string written;
  HOST_LSEEK(file_descriptor_, 0, SEEK_SET);
  char buffer[4096];
  for (;;) {
    const auto count = HOST_READ(file_descriptor_, buffer, sizeof buffer);
    if (count <= 0) break;
    written.append(buffer, static_cast<std::size_t>(count));
  }
  std::fwrite(written.data(), 1, written.size(), stdout);
  std::fflush(stdout);
  return written;
}

}  // namespace harvane_host
