#include <dlfcn.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_platform.h"
#include "platform/win32.h"

namespace substitute_host::platform {

void* Reserve_Fixed(std::uintptr_t begin, std::size_t size, std::string& why) {
  void* memory = ::mmap(reinterpret_cast<void*>(begin), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (memory == reinterpret_cast<void*>(begin)) return memory;
  why = memory == MAP_FAILED ? std::strerror(errno) : "the system chose another address";
  if (memory != MAP_FAILED) ::munmap(memory, size);
  return nullptr;
}

void* Load_Library(const std::string& path, std::string& why) {
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) why = ::dlerror();
  return library;
}

void* Library_Export(void* library, const char* name) { return ::dlsym(library, name); }

// The twin's own MessageBoxA stand-in already writes each box to standard error; its other
// calls of the system stay inside the library, where nothing can redirect them.
void Record_System_Calls(void*) {}

void Fix_Local_Time(const std::tm& local) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  ::setenv(kFixedLocalTimeVariable, text, 1);
}

std::string Extension_Library_File(const std::string& directory, const std::string& variant) {
  return directory + "/bhs-" + variant + ".so";
}

}  // namespace substitute_host::platform
