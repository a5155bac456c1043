// harvane-host: a rehearsal of the plug-in on a server folder, without the game server. Lays
// out the substitute host image for a chosen build, loads the plug-in (the Linux twin on
// Linux, the shipped Harvane.dll on Windows) and makes the server's calls, one level-loaded
// notice per play, in a scratch copy of the folder unless told --in-place. The plug-in's
// console appears as on the server console, between lines of the host's own that start with
// "[host]": what data holds after staging and each play, and a verdict per configured map.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "check/file_system.h"
#include "check/folder_path.h"
#include "check/server_check.h"
#include "check/server_status.h"
#include "host/console_capture.h"
#include "host/host_options.h"
#include "host/rehearsal.h"
#include "host/scratch_folder.h"
#include "host_ini.h"
#include "loaded_plugin.h"
#include "rotation/map_catalogue.h"
#include "substitute_host.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using harvane_host::HostOptions;
using harvane_host::MapCounts;

constexpr std::size_t kPluginNameOffset = 4;
constexpr std::size_t kPluginVersionOffset = 36;
constexpr std::size_t kHostVersionOffset = 64;

bool quiet = false;

void Host_Line(const std::string& text) {
  std::fflush(stdout);
  std::printf("[host] %s\n", text.c_str());
  std::fflush(stdout);
}

// A line of the host's own, left out with --quiet; the plug-in's output is flushed first so
// the two keep order.
void Say(const std::string& text) {
  if (!quiet) Host_Line(text);
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "harvane-host: %s\n", message.c_str());
  return 2;
}

bool Is_Folder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool Is_File(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::optional<std::string> Read_Text(const std::string& path) {
  if (!Is_File(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

#if defined(_WIN32)
std::string Program_Folder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return fs::path(std::string(path, length)).parent_path().string();
}

std::string Default_Plugin() { return Program_Folder() + "\\Harvane.dll"; }

// "all": this program exports every name of the host's extension library itself (the
// stand-in's source is built into it), so the package needs no library of that name.
void* Extension_Library(const std::string& choice, std::string& error) {
  if (choice.empty() || choice == "all") return GetModuleHandleA(nullptr);
  if (choice.find_first_of("/\\.") == std::string::npos) {
    error = "--extension takes all or the path of a DLL here, not \"" + choice + "\"";
  } else if (!Is_File(choice)) {
    error = "no extension library at " + choice;
  } else {
    return substitute_host::Open_Extension_Library(harvane_check::Absolute_Path(choice));
  }
  return nullptr;
}

std::size_t Process_Handles() {
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return handles;
}

// Wine answers GetProcessHandleCount with 0: the handles open are also counted one by one,
// over the first 65536 values, where a process with few handles keeps them all.
std::size_t Handles_Found_Open() {
  std::size_t open = 0;
  for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
}
#else
std::string Default_Plugin() { return HARVANE_PLUGIN_LIBRARY; }

void* Extension_Library(const std::string& choice, std::string& error) {
  const std::string path = choice.find('/') != std::string::npos
                               ? choice
                               : std::string(HARVANE_EXTENSION_STAND_IN_DIR) + "/bhs-" + (choice.empty() ? "all" : choice) + ".so";
  if (!Is_File(path)) {
    error = "no extension library stand-in at " + path;
    return nullptr;
  }
  return substitute_host::Open_Extension_Library(harvane_check::Absolute_Path(path));
}

std::size_t Handles_Found_Open();

std::size_t Process_Handles() {
  std::error_code error;
  std::size_t open = 0;
  for (fs::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end; entry.increment(error)) ++open;
  return open;
}

std::size_t Handles_Found_Open() { return Process_Handles(); }
#endif

// The counts as the plug-in will get them: read by the substitute host's INI service.
MapCounts Host_Counts(const substitute_host::HostIniFile& settings) {
  MapCounts counts{};
  for (std::size_t row = 0; row < kMapCount; ++row) counts[row] = settings.Get_Int("General", MapCatalogue[row].key, 0);
  return counts;
}

std::vector<std::string> Plays_Named(const HostOptions& options, std::string& error) {
  std::vector<std::string> plays;
  for (const harvane_host::PlaySource& source : options.plays) {
    if (source.kind == harvane_host::PlaySource::Kind::Map) {
      plays.push_back(source.text);
      continue;
    }
    const std::optional<std::string> text = Read_Text(source.text);
    if (!text) {
      error = "cannot read the rotation list " + source.text;
      return {};
    }
    for (const std::string& map : harvane_host::Read_Rotation_List(*text)) plays.push_back(map);
  }
  return plays;
}

// What data holds now, compared with the versions as harvane-check --status compares them.
// `checked` is the checker's report on the folder given: the run's folder holds the same
// version files (a scratch copy, or that folder itself), named by the same relative paths.
class DataWatch {
 public:
  DataWatch(const harvane_check::ServerReport& checked, const MapCounts& counts, bool shown)
      : counts_(counts), shown_(shown), report_(checked) {
    harvane_host::Use_Host_Counts(report_, counts_);
  }

  // The plug-in copies only inside the plays this program makes: no pause after each read.
  harvane_check::ServerStatus Read() const {
    return harvane_check::Read_Server_Status(".", report_, harvane_check::ServerCopies::NoneMeanwhile);
  }

  void Show(const std::string& when) const {
    if (!shown_) return;
    const harvane_check::ServerStatus status = Read();
    if (std::none_of(counts_.begin(), counts_.end(), [](std::int32_t count) { return count > 0; })) {
      Host_Line("data " + when + ": no map has a count above 0");
      return;
    }
    Host_Line("data " + when + ":");
    for (std::size_t row = 0; row < kMapCount; ++row) {
      if (counts_[row] <= 0) continue;
      Host_Line(std::string("  ") + MapCatalogue[row].key + ": " + harvane_check::Status_Text(status[row], MapCatalogue[row]));
    }
  }

 private:
  MapCounts counts_;
  bool shown_;
  harvane_check::ServerReport report_;
};

// A plug-in's path made absolute before the run enters the server folder.
struct LoadedPluginPath {
  std::string path;
};

struct Figures {
  std::size_t live_blocks = 0;
  std::size_t handles = 0;        // as the system counts them
  std::size_t handles_found = 0;  // as found open one by one
};

Figures Take_Figures() {
  return {substitute_host::Allocator_Report().live_blocks, Process_Handles(), Handles_Found_Open()};
}

void Show_Figures(const char* when, const Figures& figures) {
  Host_Line(std::string("figures ") + when + ": host heap blocks live " + std::to_string(figures.live_blocks) +
            ", process handles " + std::to_string(figures.handles) + ", handles found open " +
            std::to_string(figures.handles_found));
}

// The run's own folder in the temporary folder: the copy it plays in and the file the
// plug-in's console passes through. Removed when the run ends, however it ends, unless kept.
class ScratchFolder {
 public:
  ScratchFolder(bool keep, std::string& why) : root_(harvane_host::Make_Scratch_Folder(why)), keep_(keep) {}
  ~ScratchFolder() {
    if (root_.empty()) return;
    std::error_code ignored;
    fs::current_path(fs::path(root_).parent_path(), ignored);  // out of it, to remove it
    if (keep_) {
      Host_Line("the scratch folder stays: " + root_);
    } else if (!harvane_host::Remove_Folder(root_)) {
      Host_Line("the scratch folder could not be removed wholly: " + root_);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Made() const { return !root_.empty(); }
  std::string Path_Of(const char* name) const { return (fs::path(root_) / name).string(); }

 private:
  std::string root_;
  bool keep_;
};

// The server's side of one run: the plug-in loaded on the substitute host, the plays, and
// what each told about the map it was for.
class Rehearsal {
 public:
  Rehearsal(const HostOptions& options, const MapCounts& counts, const std::string& capture_file)
      : options_(options), counts_(counts), console_(capture_file) {
    records_.Set_Log_Switches(options.write_all_headers, options.echo_to_console);
    records_.Set_Log_File_Stem(options.log_file_stem);
  }

  // Process attach, version query, load, and the commands table, which stages version 1.
  void Start(LoadedPluginPath plugin_path, void* extension_library) {
    Say("loading the plug-in: process attach");
    plugin_ = std::make_unique<substitute_host::LoadedPlugin>(plugin_path.path);
    const bool version_accepted = plugin_->Check_Version(records_);
    Say(std::string("SSGM_Check_Version: ") + (version_accepted ? "true" : "false") + ", built for host " +
        records_.Plugin_Info_String(kHostVersionOffset));
    plugin_->Plugin_Load(extension_library, records_);
    Say("SSGM_Plugin_Load: " + records_.Plugin_Info_String(kPluginNameOffset) + " " +
        records_.Plugin_Info_String(kPluginVersionOffset));
    Say("Set_Script_Commands: handing over the commands table");
    bool commands_accepted = false;
    harvane_host::Record_Staging(console_.Run([&] { commands_accepted = plugin_->Set_Script_Commands(records_); }),
                                 record_);
    Say(std::string("Set_Script_Commands: ") + (commands_accepted ? "accepted" : "refused"));
  }

  // One level-loaded notice per play, the whole list `repeat` times; the figures after it.
  void Play(const std::vector<std::string>& plays, const DataWatch& data) {
    if (options_.figures) Show_Figures("after start-up", Take_Figures());
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < options_.repeat; ++round) {
      for (const std::string& map : plays) {
        substitute_host::Set_Loaded_Map(map.c_str());
        Say("level loaded: " + map);
        const std::string written = console_.Run([&] { plugin_->Level_Loaded(); });
        ++played_;
        const int row = Find_Map_Row(map.c_str());
        if (row < 0) {
          harvane_host::Record_Play_Of_Other_Name(map, record_);
          continue;
        }
        harvane_host::Record_Play(written, static_cast<std::size_t>(row), counts_, record_);
        data.Show("after this play");
      }
    }
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options_.figures) Show_Figures("after the last play", Take_Figures());
  }

  void Unload() {
    plugin_->Unload();
    Say("SSGM_Plugin_Unload: done after " + std::to_string(played_) + (played_ == 1 ? " play" : " plays"));
    if (!options_.figures) return;
    Host_Line("figures: " + std::to_string(played_) + " plays in " + std::to_string(seconds_) + " s, " +
              std::to_string(played_ ? seconds_ * 1e6 / static_cast<double>(played_) : 0.0) + " us per play");
  }

  const harvane_host::RunRecord& Record() const { return record_; }

 private:
  const HostOptions& options_;
  const MapCounts& counts_;
  harvane_host::ConsoleCapture console_;
  substitute_host::HostRecords records_;
  std::unique_ptr<substitute_host::LoadedPlugin> plugin_;
  harvane_host::RunRecord record_{};
  std::int64_t played_ = 0;
  double seconds_ = 0;
};

// Where the run plays: a scratch copy of the folder given, or with --in-place the folder itself.
std::string Enter_Server_Folder(const HostOptions& options, const MapCounts& counts, const ScratchFolder& scratch) {
  const std::string server = options.in_place ? options.server_folder : scratch.Path_Of("server");
  if (!options.in_place) {
    for (const std::string& failure : harvane_host::Copy_Server_Folder(options.server_folder, server, counts)) {
      Host_Line(failure);
    }
  }
  std::error_code error;
  fs::current_path(server, error);
  return error ? "cannot enter the server folder " + server + ": " + error.message() : std::string();
}

// As the system resolves it, so that a run in the wrong folder shows at once, as the checker's
// report names it.
std::string Folder_Shown(const std::string& written) {
  const std::string resolved = harvane_check::Absolute_Path(harvane_check::Folder_For_Access(written));
  return resolved == written ? resolved : resolved + " (given as " + written + ")";
}

void Say_Readings_Chosen(const harvane_check::ServerReport& checked, const MapCounts& counts) {
  for (std::size_t row = 0; row < kMapCount; ++row) {
    const std::string line = harvane_host::Reading_Chosen(checked.rows[row], MapCatalogue[row], counts[row]);
    if (!line.empty()) Host_Line(line);
  }
}

bool Say_Verdicts(const MapCounts& counts, const harvane_host::RunRecord& record,
                  const harvane_check::ServerStatus& final_status, const harvane_check::ServerReport& before,
                  bool settings_found, bool general_found) {
  bool all_as_configured = true;
  for (const harvane_host::Verdict& verdict :
       harvane_host::Verdicts(counts, record, final_status, before, settings_found, general_found)) {
    Host_Line("verdict: " + verdict.text);
    all_as_configured = all_as_configured && verdict.as_configured;
  }
  return all_as_configured;
}

int Rehearse(const HostOptions& options) {
  quiet = options.quiet;
  std::string error;
  std::vector<std::string> plays = Plays_Named(options, error);
  if (!error.empty()) return Refuse(error);
  if (!Is_Folder(options.server_folder)) {
    std::error_code ignored;
    return Refuse("the server folder " + options.server_folder +
                  (fs::exists(options.server_folder, ignored) ? " is not a folder" : " does not exist") +
                  "; give the server's folder (the one that holds Harvane.ini and data)");
  }
  const std::string plugin_library = options.plugin_library.empty() ? Default_Plugin() : options.plugin_library;
  if (!Is_File(plugin_library)) return Refuse("no plug-in library at " + plugin_library);
  const LoadedPluginPath plugin_path{harvane_check::Absolute_Path(plugin_library)};
  void* extension_library = Extension_Library(options.extension_library, error);
  if (extension_library == nullptr) return Refuse(error);
  substitute_host::Layout layout;
  if (options.build) layout.signature_builds.push_back(*options.build);
  layout.sse_flag = options.sse_flag ? 1 : 0;
  if (!substitute_host::Try_Map_Host_Image(layout, error)) {
    return Refuse("the host's image range 0x400000-0x900000 is taken in this process (" + error +
                  "), so the plug-in cannot be rehearsed here");
  }

  const std::string settings_path = (fs::path(options.server_folder) / "Harvane.ini").string();
  const substitute_host::HostIniFile settings = substitute_host::HostIniFile::Read(settings_path);
  const bool settings_found = Is_File(settings_path);
  const MapCounts counts = Host_Counts(settings);
  if (plays.empty()) plays = harvane_host::Default_Plays(counts);
  const ScratchFolder scratch(options.keep, error);
  if (!scratch.Made()) return Refuse("no scratch folder: " + error);
  const harvane_check::ServerReport before = harvane_check::Check_Server_Folder(options.server_folder);
  Say_Readings_Chosen(before, counts);
  const std::string folder_shown = Folder_Shown(options.server_folder);  // before the run enters another
  error = Enter_Server_Folder(options, counts, scratch);
  if (!error.empty()) return Refuse(error);

  Say("server folder: " + folder_shown +
      (options.in_place ? ", played in place" : ", played in a scratch copy"));
  Say(options.build ? "host image mapped with the signature of build " + std::to_string(*options.build)
                    : std::string("host image mapped without a build signature"));
  harvane_check::ServerStatus final_status{};
  harvane_host::RunRecord record{};
  {
    Rehearsal rehearsal(options, counts, scratch.Path_Of("console.txt"));  // its file closed before the folder goes
    rehearsal.Start(plugin_path, extension_library);
    const DataWatch data(before, counts, options.show_data || !options.quiet);
    data.Show("after staging");
    rehearsal.Play(plays, data);
    final_status = data.Read();
    rehearsal.Unload();
    record = rehearsal.Record();
  }
  const bool all_as_configured =
      Say_Verdicts(counts, record, final_status, before, settings_found, settings.Has_Section("General"));
  return all_as_configured ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const harvane_host::ParsedOptions parsed = harvane_host::Parse_Host_Options({argv + 1, argv + argc});
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "harvane-host: %s\n%s", parsed.error.c_str(), harvane_host::kHostUsage);
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(harvane_host::kHostUsage, stdout);
    return 0;
  }
  // Whatever a folder holds, the run ends with a message, never with an uncaught exception.
  try {
    return Rehearse(parsed.options);
  } catch (const std::exception& failure) {
    return Refuse(std::string("the rehearsal stopped: ") + failure.what());
  }
}
