// The shipped Harvane.dll's level-loaded notice next to a plain CopyFileA of the same file,
// side by side in one Windows process (run under Wine by `make bench`). The DLL is loaded as
// the host loads it, against the substitute host; each notice asks the host for the loaded
// map, advances the cursor, prints two console lines and copies the next version into data.
// For level files of 64 KiB, 1 MiB and 16 MiB it prints the median microseconds per call of
// seven batches and the ratio.
//
//   wine_notice_benchmark PLUGIN_DLL EXTENSION_LIBRARY_DLL [ROUNDS]
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "loaded_plugin.h"
#include "substitute_host.h"

namespace fs = std::filesystem;

namespace {

constexpr long kSizes[] = {64L << 10, 1L << 20, 16L << 20};
const char kLevelFile[] = "C&C_Complex.ldd";

void Write_File(const fs::path& path, long size, char fill) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(static_cast<std::size_t>(size), fill);
}

double Seconds_Now() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Call>
double Microseconds_Per_Call(int rounds, Call call) {
  const double start = Seconds_Now();
  for (int round = 0; round < rounds; ++round) call();
  return (Seconds_Now() - start) * 1e6 / rounds;
}

// Batches of the two, taken in turn so that a change in the machine's load falls on both;
// the median batch of each.
constexpr int kBatches = 7;

template <typename Notice, typename Copy>
void Median_Microseconds(int rounds, Notice notice, Copy copy, double& notice_median, double& copy_median) {
  double notices[kBatches], copies[kBatches];
  for (int batch = 0; batch < kBatches; ++batch) {
    notices[batch] = Microseconds_Per_Call(rounds, notice);
    copies[batch] = Microseconds_Per_Call(rounds, copy);
  }
  std::sort(notices, notices + kBatches);
  std::sort(copies, copies + kBatches);
  notice_median = notices[kBatches / 2];
  copy_median = copies[kBatches / 2];
}

// The console lines are part of the notice's work, but a console's speed is not.
class StdoutToNul {
 public:
  StdoutToNul() : saved_(_dup(_fileno(stdout))) {
    std::fflush(stdout);
    std::FILE* nul = std::fopen("NUL", "w");
    _dup2(_fileno(nul), _fileno(stdout));
    std::fclose(nul);
  }
  ~StdoutToNul() {
    std::fflush(stdout);
    _dup2(saved_, _fileno(stdout));
    _close(saved_);
  }
  StdoutToNul(const StdoutToNul&) = delete;
  StdoutToNul& operator=(const StdoutToNul&) = delete;

 private:
  int saved_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wine_notice_benchmark PLUGIN_DLL EXTENSION_LIBRARY_DLL [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 100;
  const fs::path server = fs::temp_directory_path() / "harvane-wine-bench";
  fs::remove_all(server);
  fs::create_directories(server / "data");
  fs::current_path(server);
  std::ofstream("Harvane.ini") << "[General]\nComplex=2\n";
  Write_File(fs::path("Complex1") / kLevelFile, kSizes[0], '1');
  Write_File(fs::path("Complex2") / kLevelFile, kSizes[0], '2');

  substitute_host::Map_Host_Image(substitute_host::Layout{{0}, 0});
  substitute_host::HostRecords records;
  substitute_host::LoadedPlugin plugin(argv[1]);
  void* extension_library = substitute_host::Open_Extension_Library(argv[2]);
  plugin.Check_Version(records);
  plugin.Plugin_Load(extension_library, records);
  {
    StdoutToNul quiet;
    if (!plugin.Set_Script_Commands(records)) {
      std::fprintf(stderr, "the plug-in refused the commands table\n");
      return 1;
    }
  }
  substitute_host::Set_Loaded_Map("C&C_Complex.mix");

  std::printf("%-10s %16s %16s %8s\n", "level file", "notice (us)", "CopyFileA (us)", "ratio");
  for (long size : kSizes) {
    Write_File(fs::path("Complex1") / kLevelFile, size, '1');
    Write_File(fs::path("Complex2") / kLevelFile, size, '2');
    const int size_rounds = size >= (16L << 20) ? rounds / 20 + 1 : rounds;
    double notice = 0, copy = 0;
    {
      StdoutToNul quiet;
      Median_Microseconds(
          size_rounds, [&] { plugin.Level_Loaded(); },
          [] { CopyFileA("Complex2\\C&C_Complex.ldd", "data\\C&C_Complex.ldd", FALSE); }, notice, copy);
    }
    std::printf("%7ld KiB %16.1f %16.1f %8.2f\n", size >> 10, notice, copy, notice / copy);
  }
  plugin.Unload();
  fs::current_path(server.parent_path());
  std::error_code ignored;
  fs::remove_all(server, ignored);
  return 0;
}
