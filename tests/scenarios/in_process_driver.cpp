#include "in_process_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include "expected_game_log.h"
#include "host_platform.h"
#include "substitute_host.h"

#if defined(_WIN32)
#include <optional>
#include <sstream>

#include "output_capture.h"
#endif

namespace {

// "[MessageBox 0x30] <caption>: <text>" is how the twin's stand-in and the Windows recorder show
// a warning box.
bool Parse_Box(const std::string& line, MessageBoxRecord& box) {
  unsigned style = 0;
  if (std::sscanf(line.c_str(), "[MessageBox 0x%x]", &style) != 1) return false;
  const auto caption_at = line.find("] ") + 2;
  const auto colon = line.find(": ", caption_at);
  if (colon == std::string::npos) return false;
  const auto end = line.back() == '\n' ? line.size() - 1 : line.size();
  box = {line.substr(caption_at, colon - caption_at), line.substr(colon + 2, end - colon - 2), style};
  return true;
}

#if !defined(_WIN32)
// Sends what this process writes through one of the C library's standard streams to `sink`
// while it lives. The plug-in prints through those stream variables, so each write reaches
// the sink when it is made, in order with the host's routines that the plug-in calls.
class StreamDiversion {
 public:
  StreamDiversion(std::FILE*& stream, std::function<void(const char*, std::size_t)> sink)
      : stream_(stream), original_(stream), sink_(std::move(sink)) {
    std::fflush(original_);
    diverted_ = ::fopencookie(this, "w", cookie_io_functions_t{nullptr, &Write, nullptr, nullptr});
    if (diverted_ == nullptr) throw std::runtime_error("cannot divert a standard stream");
    std::setvbuf(diverted_, nullptr, _IOLBF, BUFSIZ);
    stream_ = diverted_;
  }
  ~StreamDiversion() {
    std::fflush(diverted_);
    stream_ = original_;
    std::fclose(diverted_);
  }
  StreamDiversion(const StreamDiversion&) = delete;
  StreamDiversion& operator=(const StreamDiversion&) = delete;

 private:
  static ssize_t Write(void* self, const char* bytes, std::size_t length) {
    static_cast<StreamDiversion*>(self)->sink_(bytes, length);
    return static_cast<ssize_t>(length);
  }

  std::FILE*& stream_;
  std::FILE* original_;
  std::FILE* diverted_;
  std::function<void(const char*, std::size_t)> sink_;
};
#endif

}  // namespace

InProcessScenarios::InProcessScenarios(const char* name, const DriverScenario* table, std::size_t count)
    : name_(name),
      table_(table),
      count_(count),
      entry_(name, [this](const std::string& folder, const std::vector<std::string>& arguments) {
        return Live(folder, arguments);
      }) {}

void InProcessScenarios::Run(std::size_t row) const {
  const DriverScenario& scenario = table_[row];
  const ServerFolder folder;
  for (std::size_t life = 0; life < scenario.Lives().size(); ++life) {
    In_Fresh_Process(name_, folder.Path(), {scenario.name, std::to_string(life)});
  }
}

std::string InProcessScenarios::Live(const std::string& folder_path, const std::vector<std::string>& arguments) const {
  if (arguments.size() != 2) {
    ADD_FAILURE() << "\"" << name_ << "\" takes a scenario's name and a life's index";
    return {};
  }
  const DriverScenario* const end = table_ + count_;
  const DriverScenario* const scenario =
      std::find_if(table_, end, [&](const DriverScenario& row) { return arguments[0] == row.name; });
  if (scenario == end) {
    ADD_FAILURE() << "no scenario \"" << arguments[0] << "\" in \"" << name_ << "\"";
    return {};
  }
  const std::vector<DriverScenario::Life> lives = scenario->Lives();
  const std::size_t life = std::stoul(arguments[1]);
  if (life >= lives.size()) {
    ADD_FAILURE() << "scenario \"" << scenario->name << "\" has " << lives.size() << " lives";
    return {};
  }
  ServerFolder folder(folder_path);
  InProcessDriver driver(scenario->setup);
  lives[life](driver, folder);
  return {};
}

std::string Extension_Library_Path(const HostSetup& setup) {
  std::string variant = "all";
  if (setup.extension_exports_none) {
    variant = "none";
  } else if (!setup.missing_exports.empty()) {
    variant = "without";
    for (const std::string& name : setup.missing_exports) variant += "-" + name;
  }
  return substitute_host::platform::Extension_Library_File(HARVANE_EXTENSION_STAND_IN_DIR, variant);
}

InProcessDriver::InProcessDriver(const HostSetup& setup) : setup_(setup) {
  substitute_host::Observe_Host_Calls(
      [this](substitute_host::HostCall call, const std::string& detail) { timeline_.Record(call, detail); });
#if defined(_WIN32)
  substitute_host::platform::Observe_System_Calls(
      [this](substitute_host::platform::SystemCall call, const std::string& detail) { Told(call, detail); });
#endif
  substitute_host::Map_Host_Image(substitute_host::Layout{setup.signature_builds, setup.sse_flag});
  substitute_host::Set_Ini_Yields_Null(setup.ini_yields_null);
  if (setup.null_allocation_at != 0) {
    substitute_host::Yield_Null_From(setup.null_allocation_at, setup.null_allocation_count);
  }
  substitute_host::Set_Game_Data_Missing(setup.game_data_missing);
  Fix_Test_Local_Time();
  records_.Set_Log_Switches(setup.write_all_headers, setup.echo_to_console);
  records_.Set_Log_File_Stem(setup.log_file_stem);
}

InProcessDriver::~InProcessDriver() {
  substitute_host::Observe_Host_Calls({});
#if defined(_WIN32)
  substitute_host::platform::Observe_System_Calls({});
#endif
}

template <typename Call>
auto InProcessDriver::Captured(Call call) {
  timeline_.Begin_Call();
#if defined(_WIN32)
  // The recorders in the DLL's import table tell the timeline; the captures show what reached
  // the streams, so a write to standard output past the recorders cannot go unnoticed.
  struct EndCall {
    InProcessDriver& driver;
    std::optional<OutputCapture> out{std::in_place, stdout};
    std::optional<OutputCapture> err{std::in_place, stderr};
    ~EndCall() {
      const std::string written = out->Take();
      const std::string error_output = err->Take();
      out.reset();  // the test's own failures are reported on these streams
      err.reset();
      EXPECT_EQ(std::exchange(driver.told_output_, {}), written)
          << "the plug-in wrote to standard output through a call its recorders do not see";
      driver.console_ += written;
      std::istringstream lines(error_output);
      for (std::string line; std::getline(lines, line);) {
        MessageBoxRecord box;
        if (Parse_Box(line, box)) driver.boxes_.push_back(box);
      }
      driver.timeline_.End_Call();
    }
  } end_call{*this};
#else
  struct EndCall {
    HostTimeline& timeline;
    ~EndCall() { timeline.End_Call(); }
  } end_call{timeline_};
  StreamDiversion out(stdout, [this](const char* bytes, std::size_t length) {
    console_.append(bytes, length);
    timeline_.Console(bytes, length);
  });
  std::FILE* const error_output = stderr;
  StreamDiversion err(stderr, [this, error_output](const char* bytes, std::size_t length) {
    for (std::size_t at = 0; at < length; ++at) {
      error_line_ += bytes[at];
      if (bytes[at] != '\n') continue;
      MessageBoxRecord box;
      if (Parse_Box(error_line_, box)) {
        boxes_.push_back(box);
        timeline_.Record(HostEventKind::MessageBox, box.caption);
      } else {
        std::fputs(error_line_.c_str(), error_output);  // not a box: pass it on
      }
      error_line_.clear();
    }
  });
#endif
  return call();
}

#if defined(_WIN32)
void InProcessDriver::Told(substitute_host::platform::SystemCall call, const std::string& detail) {
  using substitute_host::platform::SystemCall;
  switch (call) {
    case SystemCall::StandardOutput:
      told_output_ += detail;
      timeline_.Console(detail.data(), detail.size());
      return;
    case SystemCall::MessageBox: timeline_.Record(HostEventKind::MessageBox, detail); return;
    case SystemCall::FileCopied: timeline_.File_Changed(HostEventKind::CopyIntoData, detail); return;
    case SystemCall::FileRemoved: timeline_.File_Changed(HostEventKind::DeleteFromData, detail); return;
  }
}
#endif

void InProcessDriver::Attach() {
  Captured([&] { plugin_ = std::make_unique<substitute_host::LoadedPlugin>(HARVANE_PLUGIN_LIBRARY); });
}

bool InProcessDriver::Check_Version() {
  return Captured([&] { return plugin_->Check_Version(records_); });
}

void InProcessDriver::Plugin_Load() {
  extension_library_ = substitute_host::Open_Extension_Library(Extension_Library_Path(setup_));
  Captured([&] { plugin_->Plugin_Load(extension_library_, records_); });
}

bool InProcessDriver::Set_Script_Commands(std::uint32_t size, std::uint32_t version) {
  records_.Set_Command_Table_Header(size, version);
  return Captured([&] { return plugin_->Set_Script_Commands(records_); });
}

void InProcessDriver::Level_Loaded(const char* map_file_name) {
  substitute_host::Set_Loaded_Map(map_file_name);
  Captured([&] { plugin_->Level_Loaded(); });
}

void InProcessDriver::Unload() {
  Captured([&] { plugin_->Unload(); });
}

std::string InProcessDriver::Take_Console() { return std::exchange(console_, {}); }

std::vector<MessageBoxRecord> InProcessDriver::Take_Boxes() { return std::exchange(boxes_, {}); }

std::vector<unsigned char> InProcessDriver::Plugin_Info_Bytes() {
  return {records_.plugin_info, records_.plugin_info + sizeof records_.plugin_info};
}

std::string InProcessDriver::Plugin_Info_String(std::size_t offset) { return records_.Plugin_Info_String(offset); }

std::uint32_t InProcessDriver::Command_Cell(std::size_t offset) { return records_.Command_Cell(offset); }

HostBlockReport InProcessDriver::Host_Blocks() {
  const auto report = substitute_host::Allocator_Report();
  return {report.live_blocks, report.foreign_releases, report.allocations};
}

std::vector<IniRelease> InProcessDriver::Ini_Releases() {
  std::vector<IniRelease> releases;
  for (const auto& event : substitute_host::Ini_Events()) {
    if (event.what == "release") releases.push_back({event.staged_copy_present});
  }
  return releases;
}

std::uint32_t InProcessDriver::Extension_Export_Address(const std::string& name) {
  void* library = substitute_host::Open_Extension_Library(Extension_Library_Path(setup_));
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(substitute_host::platform::Library_Export(library, name.c_str())));
}

std::vector<HostEvent> InProcessDriver::Timeline() { return timeline_.Events(); }

void InProcessDriver::Set_Command_Cell(std::size_t offset, std::uint32_t value) {
  std::memcpy(records_.command_table + offset, &value, sizeof value);
}
