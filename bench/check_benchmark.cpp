// The checker on a large server folder: three maps of twenty versions, each level file 8 MB,
// against reading the same files once. Reports the wall time and peak memory of each run
// (the median of a few, the files in the page cache), and their ratios.
//   check_benchmark [--folder DIR] [--checker PROGRAM]
// DIR defaults to a folder under the system's temporary folder, PROGRAM to this build's
// harvane-check (another build's, to compare two).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kVersions = 20;
constexpr std::size_t kLevelFileBytes = 8u << 20;
constexpr int kRuns = 5;
constexpr int kVersionInData = 7;

struct Map {
  const char* key;
  const char* level_file;
};
const Map kMaps[] = {{"Complex", "C&C_Complex.ldd"}, {"Walls", "C&C_Walls.ldd"}, {"M01", "m01.ldd"}};

namespace fs = std::filesystem;

// Every version a different file of the same size: the checker must look at the bytes.
void Make_Server_Folder(const fs::path& folder) {
  fs::create_directories(folder / "data");
  std::ofstream(folder / "Harvane.ini") << "[General]\r\nComplex=20\r\nWalls=20\r\nM01=20\r\n";
  std::mt19937_64 random(2026);
  std::vector<std::uint64_t> words(kLevelFileBytes / sizeof(std::uint64_t));
  for (const Map& map : kMaps) {
    for (int version = 1; version <= kVersions; ++version) {
      const fs::path version_folder = folder / (map.key + std::to_string(version));
      fs::create_directories(version_folder);
      for (std::uint64_t& word : words) word = random();
      const auto bytes = reinterpret_cast<const char*>(words.data());
      std::ofstream(version_folder / map.level_file, std::ios::binary).write(bytes, static_cast<std::streamsize>(kLevelFileBytes));
      if (version == kVersionInData) {
        std::ofstream(folder / "data" / map.level_file, std::ios::binary).write(bytes, static_cast<std::streamsize>(kLevelFileBytes));
      }
    }
  }
}

std::vector<std::string> Files_Of(const fs::path& folder) {
  std::vector<std::string> files;
  for (const Map& map : kMaps) {
    for (int version = 1; version <= kVersions; ++version) {
      files.push_back((folder / (map.key + std::to_string(version)) / map.level_file).string());
    }
    files.push_back((folder / "data" / map.level_file).string());
  }
  return files;
}

// What reading every byte once costs: a 64 KB buffer, file after file.
[[noreturn]] void Read_Each_Once(const std::vector<std::string>& files) {
  static char buffer[1 << 16];
  for (const std::string& path : files) {
    const int file = ::open(path.c_str(), O_RDONLY);
    if (file < 0) ::_exit(1);
    while (::read(file, buffer, sizeof buffer) > 0) {
    }
    ::close(file);
  }
  ::_exit(0);
}

struct Run {
  double seconds;
  long peak_kb;
};

// In a child process, so that its peak memory is its own.
template <typename Child>
Run Measure(Child child) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    child();
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) std::fprintf(stderr, "check_benchmark: a run failed (%d)\n", status);
  return {seconds, usage.ru_maxrss};
}

template <typename Child>
Run Median_Of_Runs(Child child) {
  Measure(child);  // the files into the page cache
  std::vector<Run> runs;
  for (int run = 0; run < kRuns; ++run) runs.push_back(Measure(child));
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  return runs[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder = fs::temp_directory_path() / "harvane-check-benchmark";
  std::string checker = HARVANE_CHECKER;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--folder") {
      folder = argv[i + 1];
    } else if (option == "--checker") {
      checker = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: check_benchmark [--folder DIR] [--checker PROGRAM]\n");
      return 2;
    }
  }
  fs::remove_all(folder);
  Make_Server_Folder(folder);
  const std::vector<std::string> files = Files_Of(folder);
  const std::string where = folder.string();

  const Run read_once = Median_Of_Runs([&] { Read_Each_Once(files); });
  const Run plain = Median_Of_Runs([&] {
    ::execl(checker.c_str(), checker.c_str(), where.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  });
  const Run status = Median_Of_Runs([&] {
    ::execl(checker.c_str(), checker.c_str(), "--status", where.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  });
  fs::remove_all(folder);

  std::printf("%s\n", checker.c_str());
  std::printf("harvane-check on %zu level files of %zu MB (3 maps x %d versions, and data's), median of %d runs:\n",
              files.size(), kLevelFileBytes >> 20, kVersions, kRuns);
  std::printf("  %-28s %9s %12s %14s\n", "", "seconds", "peak MB", "time ratio");
  const struct {
    const char* what;
    Run run;
  } rows[] = {{"reading each file once", read_once}, {"harvane-check", plain}, {"harvane-check --status", status}};
  for (const auto& row : rows) {
    std::printf("  %-28s %9.3f %12.1f %13.2fx\n", row.what, row.run.seconds, static_cast<double>(row.run.peak_kb) / 1024.0,
                row.run.seconds / read_once.seconds);
  }
  return 0;
}
