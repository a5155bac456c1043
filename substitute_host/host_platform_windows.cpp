#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host_platform.h"

namespace substitute_host::platform {
namespace {

std::string System_Message(DWORD code) {
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                 nullptr);
  return "error " + std::to_string(code) + (text[0] ? ": " + std::string(text) : "");
}

int WINAPI Recorded_Message_Box(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  std::fprintf(stderr, "[MessageBox 0x%x] %s: %s\n", style, caption, text);
  std::fflush(stderr);
  return IDOK;
}

// The import address table cell through which `module` calls `function` of `dll`; null when
// the module does not import it.
void** Import_Cell(HMODULE module, const char* dll, const char* function) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* cells = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++cells) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0) {
        return reinterpret_cast<void**>(&cells->u1.Function);
      }
    }
  }
  return nullptr;
}

}  // namespace

void* Reserve_Fixed(std::uintptr_t begin, std::size_t size, std::string& why) {
  void* memory = VirtualAlloc(reinterpret_cast<void*>(begin), size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  if (memory == reinterpret_cast<void*>(begin)) return memory;
  why = System_Message(GetLastError());
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
  return nullptr;
}

void* Load_Library(const std::string& path, std::string& why) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) why = System_Message(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* Library_Export(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// A box waits for a click that never comes in a test run, and without a display Wine shows
// none at all. So the loaded DLL's import of MessageBoxA is pointed at a recorder in this
// process: only the import table in memory changes; the file's bytes stay as shipped.
void Record_Message_Boxes(void* plugin_library) {
  void** cell = Import_Cell(static_cast<HMODULE>(plugin_library), "USER32.dll", "MessageBoxA");
  if (cell == nullptr) return;  // a plug-in that never shows a box
  DWORD protection = 0;
  VirtualProtect(cell, sizeof *cell, PAGE_READWRITE, &protection);
  *cell = reinterpret_cast<void*>(&Recorded_Message_Box);
  VirtualProtect(cell, sizeof *cell, protection, &protection);
}

std::string Extension_Library_File(const std::string& directory, const std::string& variant) {
  return directory + "/bhs-" + variant + ".dll";
}

}  // namespace substitute_host::platform
