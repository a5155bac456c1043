#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host_platform.h"

namespace substitute_host::platform {
namespace {

std::string System_Message(DWORD code) {
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                 nullptr);
  return "error " + std::to_string(code) + (text[0] ? ": " + std::string(text) : "");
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

// Points `module`'s import of `function` at `recorder`, keeping what it held in `real`. A
// module that does not import the function never makes that call: nothing to record.
template <typename Function>
void Redirect(HMODULE module, const char* dll, const char* function, Function recorder, Function& real) {
  void** cell = Import_Cell(module, dll, function);
  if (cell == nullptr || *cell == reinterpret_cast<void*>(recorder)) return;  // redirected once only
  real = reinterpret_cast<Function>(*cell);
  DWORD protection = 0;
  VirtualProtect(cell, sizeof *cell, PAGE_READWRITE, &protection);
  *cell = reinterpret_cast<void*>(recorder);
  VirtualProtect(cell, sizeof *cell, protection, &protection);
}

// What the redirected imports held: the system's own functions, which every recorder calls.
struct {
  int(WINAPI* message_box)(HWND, LPCSTR, LPCSTR, UINT);
  int(__cdecl* vfprintf)(FILE*, const char*, va_list);
  int(__cdecl* fputc)(int, FILE*);
  size_t(__cdecl* fwrite)(const void*, size_t, size_t, FILE*);
  BOOL(WINAPI* copy_file)(LPCSTR, LPCSTR, BOOL);
  int(__cdecl* remove)(const char*);
  __time32_t(__cdecl* time)(__time32_t*);
  struct tm*(__cdecl* localtime)(const __time32_t*);
} real;

// The local time a test fixed (Fix_Local_Time), and the msvcrt time value that stands for it.
struct {
  bool fixed = false;
  std::tm local{};
  __time32_t seconds = 0;
} test_clock;

SystemCallObserver system_call_observer;

// Only standard output is the host's console; the game log and other files pass untold. A
// program that observes nothing (a benchmark, a tool) pays no more than this test.
bool Console_Observed(FILE* stream) { return system_call_observer && stream == stdout; }

// The observer runs test code: the plug-in must still find the error codes its call left.
void Tell(SystemCall call, const std::string& detail) {
  if (!system_call_observer) return;
  const DWORD last_error = GetLastError();
  const int error_number = errno;
  system_call_observer(call, detail);
  errno = error_number;
  SetLastError(last_error);
}

// A box waits for a click that never comes in a test run, and without a display Wine shows
// none at all: the box is written to standard error instead, and no button pressed.
int WINAPI Recorded_Message_Box(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  std::fprintf(stderr, "[MessageBox 0x%x] %s: %s\n", style, caption, text);
  std::fflush(stderr);
  Tell(SystemCall::MessageBox, caption);
  return IDOK;
}

// msvcrt formats the text told exactly as its vfprintf writes it.
int __cdecl Recorded_Vfprintf(FILE* stream, const char* format, va_list values) {
  const bool observed = Console_Observed(stream);
  std::string text;
  if (observed) {
    va_list counting;
    va_copy(counting, values);
    text.resize(static_cast<std::size_t>(std::max(_vscprintf(format, counting), 0)));
    va_end(counting);
    va_list formatting;
    va_copy(formatting, values);
    _vsnprintf(text.data(), text.size(), format, formatting);
    va_end(formatting);
  }
  const int written = real.vfprintf(stream, format, values);
  if (observed && written >= 0) Tell(SystemCall::StandardOutput, text);
  return written;
}

int __cdecl Recorded_Fputc(int character, FILE* stream) {
  const int result = real.fputc(character, stream);
  if (Console_Observed(stream) && result != EOF) {
    Tell(SystemCall::StandardOutput, std::string(1, static_cast<char>(character)));
  }
  return result;
}

size_t __cdecl Recorded_Fwrite(const void* bytes, size_t size, size_t count, FILE* stream) {
  const size_t written = real.fwrite(bytes, size, count, stream);
  if (Console_Observed(stream) && written != 0) {
    Tell(SystemCall::StandardOutput, std::string(static_cast<const char*>(bytes), written * size));
  }
  return written;
}

BOOL WINAPI Recorded_Copy_File(LPCSTR source, LPCSTR target, BOOL fail_if_exists) {
  const BOOL copied = real.copy_file(source, target, fail_if_exists);
  if (copied) Tell(SystemCall::FileCopied, target);
  return copied;
}

int __cdecl Recorded_Remove(const char* path) {
  const int result = real.remove(path);
  if (result == 0) Tell(SystemCall::FileRemoved, path);
  return result;
}

// msvcrt's time and localtime, 32-bit as the DLL imports them. Only the time value that
// stands for the fixed local time is answered here; any other passes to the C runtime.
__time32_t __cdecl Recorded_Time(__time32_t* out) {
  if (!test_clock.fixed) return real.time(out);
  if (out != nullptr) *out = test_clock.seconds;
  return test_clock.seconds;
}

struct tm* __cdecl Recorded_Localtime(const __time32_t* seconds) {
  static std::tm answer;
  if (!test_clock.fixed || seconds == nullptr || *seconds != test_clock.seconds) return real.localtime(seconds);
  answer = test_clock.local;
  return &answer;
}

// Whether [begin, begin + size) lies in this program's own image: every Windows program that
// links the substitute host carries the range as an uninitialised section
// (substitute_host/CMakeLists.txt).
bool In_Own_Image(std::uintptr_t begin, std::size_t size) {
  const auto own = reinterpret_cast<void*>(GetModuleHandleA(nullptr));
  for (std::uintptr_t at : {begin, begin + size - 1}) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) return false;
    if (region.Type != MEM_IMAGE || region.AllocationBase != own) return false;
  }
  return true;
}

}  // namespace

void* Reserve_Fixed(std::uintptr_t begin, std::size_t size, std::string& why) {
  auto* const wanted = reinterpret_cast<void*>(begin);
  if (In_Own_Image(begin, size)) {
    DWORD before = 0;
    if (VirtualProtect(wanted, size, PAGE_EXECUTE_READWRITE, &before)) return wanted;
    why = System_Message(GetLastError());
    return nullptr;
  }
  void* memory = VirtualAlloc(wanted, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  if (memory == wanted) return memory;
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

// Every recorder calls the system's own function and hands the plug-in its answer, so the DLL
// still meets Windows (here Wine) as shipped. Only the import table in memory changes: the
// file's bytes stay as shipped.
void Record_System_Calls(void* plugin_library) {
  const auto module = static_cast<HMODULE>(plugin_library);
  Redirect(module, "USER32.dll", "MessageBoxA", &Recorded_Message_Box, real.message_box);
  Redirect(module, "msvcrt.dll", "vfprintf", &Recorded_Vfprintf, real.vfprintf);
  Redirect(module, "msvcrt.dll", "fputc", &Recorded_Fputc, real.fputc);
  Redirect(module, "msvcrt.dll", "fwrite", &Recorded_Fwrite, real.fwrite);
  Redirect(module, "KERNEL32.dll", "CopyFileA", &Recorded_Copy_File, real.copy_file);
  Redirect(module, "msvcrt.dll", "remove", &Recorded_Remove, real.remove);
  Redirect(module, "msvcrt.dll", "time", &Recorded_Time, real.time);
  Redirect(module, "msvcrt.dll", "localtime", &Recorded_Localtime, real.localtime);
}

void Fix_Local_Time(const std::tm& local) {
  std::tm as_utc = local;
  test_clock.local = local;
  test_clock.seconds = static_cast<__time32_t>(_mkgmtime(&as_utc));
  test_clock.fixed = true;
}

void Observe_System_Calls(SystemCallObserver observer) { system_call_observer = std::move(observer); }

std::string Extension_Library_File(const std::string& directory, const std::string& variant) {
  return directory + "/bhs-" + variant + ".dll";
}

}  // namespace substitute_host::platform
