// Real file-system situations that make a file copy fail, each with the Windows error code
// the copy reports for it. No switch in the product: the situations are made on disk.
#pragma once

#include <string>

#include "file_bytes.h"  // File_Bytes, to show a file was left untouched
#include "server_folder.h"

// Makes permission bits (Linux) or the read-only attribute (Windows) hold for this process as
// they hold for the server's account; true when they now do. The super-user on Linux gives
// up the rights that override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), for
// this process only.
bool Obey_Permission_Bits();

// A file nobody may write: no write bit on Linux, the read-only attribute on Windows.
bool Make_Read_Only(const std::string& path);
bool Make_Writable(const std::string& path);

bool Is_Directory(const std::string& path);  // a folder, not a link to one
bool Is_Regular_File(const std::string& path);

#if defined(_WIN32)
// A file this process holds open without sharing, as another program may: every other open,
// a copy onto it included, is refused with a sharing violation.
class HeldOpenFile {
 public:
  HeldOpenFile(const std::string& path, const std::string& content);  // creates the file
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;

  bool Held() const { return handle_ != nullptr; }
  std::string Content() const;  // read through the holding handle: no one else may open it

 private:
  void* handle_ = nullptr;
};
#else
// A program that runs while it lives: a private copy of a small system program, executed
// and kept waiting. A running program's file cannot be opened for writing (ETXTBSY).
class RunningProgram {
 public:
  // Copies the program to `path` (inside the server folder) and starts it.
  explicit RunningProgram(const std::string& path);
  ~RunningProgram();  // ends the program this object started, by its id
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  const std::string& Path() const { return path_; }
  bool Started() const { return pid_ > 0; }

 private:
  std::string path_;
  int pid_ = -1;
};

// True when `path` is a symbolic link whose target reads `target`.
bool Is_Link_To(const std::string& path, const std::string& target);
#endif
