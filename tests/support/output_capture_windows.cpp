#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <stdexcept>

#include "file_bytes.h"
#include "output_capture.h"

// The stream's descriptor is pointed at a named file for the capture's life: the plug-in's
// runtime (msvcrt.dll, shared with this program) then writes there too. The file is binary,
// so the bytes are the plug-in's own, before a console's text mode would add CR.
OutputCapture::OutputCapture(std::FILE* stream) : stream_(stream) {
  char folder[MAX_PATH], name[MAX_PATH];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "out", 0, name) == 0) {
    throw std::runtime_error("cannot capture output");
  }
  sink_name_ = name;
  std::fflush(stream_);
  saved_fd_ = _dup(_fileno(stream_));
  sink_ = std::fopen(name, "wb");
  if (saved_fd_ < 0 || sink_ == nullptr) throw std::runtime_error("cannot capture output");
  _dup2(_fileno(sink_), _fileno(stream_));
}

OutputCapture::~OutputCapture() {
  std::fflush(stream_);
  _dup2(saved_fd_, _fileno(stream_));
  _close(saved_fd_);
  std::fclose(sink_);
  DeleteFileA(sink_name_.c_str());
}

std::string OutputCapture::Take() {
  std::fflush(stream_);
  std::string text = File_Bytes(sink_name_);
  const std::size_t end = text.size();
  text.erase(0, static_cast<std::size_t>(taken_));
  taken_ = static_cast<std::int64_t>(end);
  return text;
}
