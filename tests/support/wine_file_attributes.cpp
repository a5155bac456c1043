#include "wine_file_attributes.h"

#include "platform/win32.h"

namespace wine_attributes {

std::uint32_t Attributes_Of(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool Set_Attributes(const std::string& path, std::uint32_t attributes) {
  const std::uint32_t settable = attributes & (kMarks | kArchive);
  return SetFileAttributesA(path.c_str(), settable == 0 ? kNormal : settable) != 0;
}

bool Under_Wine() {
#ifdef _WIN32
  // Wine's ntdll alone exports its version.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace wine_attributes
