// Cost of the level-loaded notice next to the file copy it makes. The notice asks the
// host for the loaded map, finds its row, advances the cursor, prints two console lines
// and copies the next version of the level file into data; the floor is a plain
// CopyFileA of a file of the same size. Runs against the substitute host in a temporary
// server folder, for level files of 64 KiB, 1 MiB and 16 MiB. Likewise the start-up
// staging of all seventeen maps next to seventeen plain copies, for level files of 64 KiB
// and 1 MiB. Prints the ratios per size at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/host_binding.h"
#include "platform/win32.h"
#include "rotation/level_rotation.h"
#include "rotation/map_catalogue.h"
#include "rotation/startup_staging.h"
#include "settings/version_settings.h"
#include "substitute_host.h"
#include "time_keeping_reporter.h"

namespace {

constexpr long kSizes[] = {64L << 10, 1L << 20, 16L << 20};
constexpr long kStagingSizes[] = {64L << 10, 1L << 20};

const char kLevelFile[] = "C&C_Complex.ldd";

void Write_File(const std::string& path, long size, char fill) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string content(static_cast<std::size_t>(size), fill);
  for (std::size_t at = 0; at < content.size(); at += 4096) content[at] = static_cast<char>('A' + at / 4096 % 26);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The plug-in's own path of a version's level file, '\\' and all: the stand-in Win32 calls
// take the Windows form.
std::string Version_Path(std::size_t row, int version) {
  char path[kSourcePathBufferSize];
  Format_Version_Source_Path(MapCatalogue[row], version, path);
  return path;
}

std::string Unix_Form(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Versions 1 and 2 of the first `map_count` maps of the catalogue (Complex first) at `size`
// bytes; rewritten only when the size or the number of maps changes.
void Lay_Out_Versions(long size, std::size_t map_count) {
  static std::pair<long, std::size_t> laid_out{0, 0};
  if (laid_out == std::make_pair(size, map_count)) return;
  for (std::size_t row = 0; row < map_count; ++row) {
    Write_File(Unix_Form(Version_Path(row, 1)), size, '1');
    Write_File(Unix_Form(Version_Path(row, 2)), size, '2');
  }
  laid_out = {size, map_count};
}

long Data_File_Size(const char* level_file = kLevelFile) {
  std::error_code error;
  const auto size = std::filesystem::file_size(std::string("data/") + level_file, error);
  return error ? -1 : static_cast<long>(size);
}

// Sends standard output to /dev/null while it lives: the console lines are part of the
// notice's work, but a terminal's speed is not.
class StdoutToNull {
 public:
  StdoutToNull() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(null_fd);
  }
  ~StdoutToNull() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StdoutToNull(const StdoutToNull&) = delete;
  StdoutToNull& operator=(const StdoutToNull&) = delete;

 private:
  int saved_;
};

void BM_LevelLoadedNotice(benchmark::State& state) {
  const long size = state.range(0);
  Lay_Out_Versions(size, 1);
  std::filesystem::remove(std::string("data/") + kLevelFile);
  {
    StdoutToNull quiet;
    Rotate_Loaded_Map();
  }
  if (Data_File_Size() != size) {
    state.SkipWithError("the notice did not copy the level file");
    return;
  }
  StdoutToNull quiet;
  for (auto _ : state) Rotate_Loaded_Map();
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_PlainCopy(benchmark::State& state) {
  const long size = state.range(0);
  Lay_Out_Versions(size, 1);
  const std::string source = std::string("Complex2\\") + kLevelFile;
  const std::string target = std::string("data\\") + kLevelFile;
  for (auto _ : state) {
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_StartupStaging(benchmark::State& state) {
  const long size = state.range(0);
  Lay_Out_Versions(size, kMapCount);
  StdoutToNull quiet;
  for (const MapEntry& map : MapCatalogue) std::filesystem::remove(std::string("data/") + map.level_file_name);
  Stage_First_Versions();
  for (const MapEntry& map : MapCatalogue) {
    if (Data_File_Size(map.level_file_name) != size) {
      state.SkipWithError("the staging did not copy every level file");
      return;
    }
  }
  for (auto _ : state) Stage_First_Versions();
  state.SetBytesProcessed(state.iterations() * size * static_cast<long>(kMapCount));
}

void BM_SeventeenPlainCopies(benchmark::State& state) {
  const long size = state.range(0);
  Lay_Out_Versions(size, kMapCount);
  std::vector<std::pair<std::string, std::string>> copies;
  for (std::size_t row = 0; row < kMapCount; ++row) {
    copies.emplace_back(Version_Path(row, 1), Data_Destination_Path(MapCatalogue[row]));
  }
  for (auto _ : state) {
    for (const auto& [source, target] : copies) {
      if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        state.SkipWithError("a copy failed");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * size * static_cast<long>(kMapCount));
}

void Print_Ratio_Table(const TimeKeepingReporter& reporter, const char* title, const char* numerator,
                       const char* denominator, const long* sizes, std::size_t size_count) {
  std::printf("\n%-24s real     cpu\n", title);
  for (std::size_t i = 0; i < size_count; ++i) {
    const std::string arg = "/" + std::to_string(sizes[i]);
    const TimeKeepingReporter::Times ratio = reporter.Ratio(numerator + arg, denominator + arg);
    if (std::isnan(ratio.cpu)) continue;  // filtered out or failed
    std::printf("  %6ld KiB          %7.3f %7.3f\n", sizes[i] >> 10, ratio.real, ratio.cpu);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The substitute host stands in for the server: its image mapped once, the plug-in
  // attached to it, a server folder with every map configured for two versions.
  substitute_host::Map_Host_Image(substitute_host::Layout{{0}, 0});
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);

  const std::filesystem::path previous = std::filesystem::current_path();
  char pattern[] = "/tmp/harvane-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("cannot create a server folder");
    return 1;
  }
  const std::filesystem::path server_folder = pattern;
  std::filesystem::current_path(server_folder);
  std::filesystem::create_directory("data");
  {
    std::ofstream settings("Harvane.ini");
    settings << "[General]\n";
    for (const MapEntry& map : MapCatalogue) settings << map.key << "=2\n";
  }
  {
    StdoutToNull quiet;
    Create_And_Load_Current_Settings();
  }
  substitute_host::Set_Loaded_Map("C&C_Complex.mix");

  for (long size : kSizes) {
    benchmark::RegisterBenchmark("LevelLoadedNotice", BM_LevelLoadedNotice)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PlainCopyFileA", BM_PlainCopy)->Arg(size)->Unit(benchmark::kMicrosecond);
  }
  for (long size : kStagingSizes) {
    benchmark::RegisterBenchmark("StartupStaging", BM_StartupStaging)->Arg(size)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SeventeenPlainCopies", BM_SeventeenPlainCopies)->Arg(size)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Print_Ratio_Table(reporter, "notice / plain copy", "LevelLoadedNotice", "PlainCopyFileA", kSizes, std::size(kSizes));
  Print_Ratio_Table(reporter, "staging / 17 copies", "StartupStaging", "SeventeenPlainCopies", kStagingSizes,
                    std::size(kStagingSizes));
  benchmark::Shutdown();

  Destroy_Current_Settings();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(server_folder);
  return 0;
}
