// harvane-host: a rehearsal of the plug-in on a server folder, without the game server. Lays
// out the substitute host image for a chosen build, loads the plug-in (the Linux twin on
// Linux, the shipped Harvane.dll on Windows) and makes the server's calls, one level-loaded
// notice per play, in a scratch copy of the folder unless told --in-place. The plug-in's
// console appears as on the server console, between lines of the host's own that start with
// "[host]": what data holds after staging and each play, and a verdict per configured map.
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

std::string Absolute(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.string();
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
    return substitute_host::Open_Extension_Library(Absolute(choice));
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
  return substitute_host::Open_Extension_Library(Absolute(path));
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
class DataWatch {
 public:
  DataWatch(const MapCounts& counts, bool shown) : counts_(counts), shown_(shown) {
    report_ = harvane_check::Check_Server_Folder(".");
    harvane_host::Use_Host_Counts(report_, counts_);
  }

  harvane_check::ServerStatus Read() const { return harvane_check::Read_Server_Status(".", report_); }

  void Show(const std::string& when) const {
    if (!shown_) return;
    const harvane_check::ServerStatus status = Read();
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

// The run's own folder, removed at the end unless kept.
struct Scratch {
  std::string root;     // in the temporary folder
  std::string server;   // where the run plays: the copy in root, or with --in-place the folder given
  std::string capture;  // the file the plug-in's console passes through
};

int Rehearse(const HostOptions& options) {
  quiet = options.quiet;
  std::string error;
  std::vector<std::string> plays = Plays_Named(options, error);
  if (!error.empty()) return Refuse(error);
  if (!Is_Folder(options.server_folder)) return Refuse("the server folder " + options.server_folder + " does not exist");
  const std::string plugin_library = options.plugin_library.empty() ? Default_Plugin() : options.plugin_library;
  if (!Is_File(plugin_library)) return Refuse("no plug-in library at " + plugin_library);
  const std::string plugin_path = Absolute(plugin_library);
  void* extension_library = Extension_Library(options.extension_library, error);
  if (extension_library == nullptr) return Refuse(error);

  substitute_host::Layout layout;
  if (options.build) layout.signature_builds.push_back(*options.build);
  layout.sse_flag = options.sse_flag ? 1 : 0;
  std::string why;
  if (!substitute_host::Try_Map_Host_Image(layout, why)) {
    return Refuse("the host's image range 0x400000-0x900000 is taken in this process (" + why +
                  "), so the plug-in cannot be rehearsed here");
  }

  const std::string settings_path = (fs::path(options.server_folder) / "Harvane.ini").string();
  const substitute_host::HostIniFile settings = substitute_host::HostIniFile::Read(settings_path);
  const bool settings_found = Is_File(settings_path);
  const MapCounts counts = Host_Counts(settings);
  const harvane_check::ServerReport checked = harvane_check::Check_Server_Folder(options.server_folder);
  if (plays.empty()) plays = harvane_host::Default_Plays(counts);

  Scratch scratch;
  scratch.root = harvane_host::Make_Scratch_Folder(why);
  if (scratch.root.empty()) return Refuse("no scratch folder: " + why);
  scratch.capture = (fs::path(scratch.root) / "console.txt").string();
  scratch.server = options.in_place ? options.server_folder : (fs::path(scratch.root) / "server").string();
  if (!options.in_place) {
    for (const std::string& failure : harvane_host::Copy_Server_Folder(options.server_folder, scratch.server, counts)) {
      Host_Line(failure);
    }
  }
  std::error_code entered;
  fs::current_path(scratch.server, entered);
  if (entered) {
    harvane_host::Remove_Folder(scratch.root);
    return Refuse("cannot enter the server folder " + scratch.server + ": " + entered.message());
  }

  Say("server folder: " + options.server_folder +
      (options.in_place ? std::string(" (played in place)") : ", played in a scratch copy"));
  for (std::size_t row = 0; row < kMapCount; ++row) {
    const std::string line = harvane_host::Reading_Chosen(checked.rows[row], MapCatalogue[row], counts[row]);
    if (!line.empty()) Host_Line(line);
  }
  Say(options.build ? "host image mapped with the signature of build " + std::to_string(*options.build)
                    : std::string("host image mapped without a build signature"));

  substitute_host::HostRecords records;
  records.Set_Log_Switches(options.write_all_headers, options.echo_to_console);
  records.Set_Log_File_Stem(options.log_file_stem);
  // Closed before the scratch folder that holds its file is removed.
  auto console = std::make_unique<harvane_host::ConsoleCapture>(scratch.capture);
  harvane_host::RunRecord record{};

  Say("loading the plug-in: process attach");
  substitute_host::LoadedPlugin plugin(plugin_path);
  const bool version_accepted = plugin.Check_Version(records);
  Say(std::string("SSGM_Check_Version: ") + (version_accepted ? "true" : "false") + ", built for host " +
      records.Plugin_Info_String(kHostVersionOffset));
  plugin.Plugin_Load(extension_library, records);
  Say("SSGM_Plugin_Load: " + records.Plugin_Info_String(kPluginNameOffset) + " " +
      records.Plugin_Info_String(kPluginVersionOffset));

  Say("Set_Script_Commands: handing over the commands table");
  bool commands_accepted = false;
  harvane_host::Record_Staging(console->Run([&] { commands_accepted = plugin.Set_Script_Commands(records); }), record);
  Say(std::string("Set_Script_Commands: ") + (commands_accepted ? "accepted" : "refused"));
  const DataWatch data(counts, options.show_data || !options.quiet);
  data.Show("after staging");

  const Figures at_start = Take_Figures();
  if (options.figures) Show_Figures("after start-up", at_start);
  const auto started = std::chrono::steady_clock::now();
  std::int64_t played = 0;
  for (int round = 0; round < options.repeat; ++round) {
    for (const std::string& map : plays) {
      substitute_host::Set_Loaded_Map(map.c_str());
      Say("level loaded: " + map);
      const std::string written = console->Run([&] { plugin.Level_Loaded(); });
      ++played;
      const int row = Find_Map_Row(map.c_str());
      if (row < 0) continue;
      harvane_host::Record_Play(written, static_cast<std::size_t>(row), counts, record);
      data.Show("after this play");
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const harvane_check::ServerStatus final_status = data.Read();
  if (options.figures) Show_Figures("after the last play", Take_Figures());

  plugin.Unload();
  Say("SSGM_Plugin_Unload: done after " + std::to_string(played) + (played == 1 ? " play" : " plays"));
  if (options.figures) {
    Host_Line("figures: " + std::to_string(played) + " plays in " + std::to_string(seconds) + " s, " +
              std::to_string(played ? seconds * 1e6 / static_cast<double>(played) : 0.0) + " us per play");
  }

  bool all_as_configured = true;
  for (const harvane_host::Verdict& verdict :
       harvane_host::Verdicts(counts, record, final_status, settings_found, settings.Has_Section("General"))) {
    Host_Line("verdict: " + verdict.text);
    all_as_configured = all_as_configured && verdict.as_configured;
  }

  console.reset();
  fs::current_path(fs::path(scratch.root).parent_path(), entered);
  if (options.keep) {
    Host_Line("the scratch folder stays: " + scratch.root);
  } else if (!harvane_host::Remove_Folder(scratch.root)) {
    Host_Line("the scratch folder could not be removed wholly: " + scratch.root);
  }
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
