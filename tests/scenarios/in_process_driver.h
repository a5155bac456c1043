// Drives the plug-in loaded into this very process against the substitute host: the Linux
// twin (libHarvane.so) on Linux, the shipped Harvane.dll on Windows. Construct it in a fresh
// process: it maps the host image.
#pragma once

#include <memory>

#include "driver_scenario.h"
#include "fresh_process.h"
#include "host_platform.h"
#include "plugin_driver.h"
#include "loaded_plugin.h"

class InProcessDriver : public PluginDriver {
 public:
  explicit InProcessDriver(const HostSetup& setup);
  ~InProcessDriver() override;
  InProcessDriver(const InProcessDriver&) = delete;
  InProcessDriver& operator=(const InProcessDriver&) = delete;

  void Attach() override;
  bool Check_Version() override;
  void Plugin_Load() override;
  bool Set_Script_Commands(std::uint32_t size, std::uint32_t version) override;
  void Level_Loaded(const char* map_file_name) override;
  void Unload() override;

  std::string Take_Console() override;
  std::vector<MessageBoxRecord> Take_Boxes() override;
  std::vector<unsigned char> Plugin_Info_Bytes() override;
  std::string Plugin_Info_String(std::size_t offset) override;
  std::uint32_t Command_Cell(std::size_t offset) override;
  HostBlockReport Host_Blocks() override;
  std::vector<IniRelease> Ini_Releases() override;
  std::uint32_t Extension_Export_Address(const std::string& name) override;
  void Set_Command_Cell(std::size_t offset, std::uint32_t value) override;
  std::vector<HostEvent> Timeline() override;
#if defined(_WIN32)
  bool On_Windows() const override { return true; }
#else
  bool On_Windows() const override { return false; }
#endif

 private:
  template <typename Call>
  auto Captured(Call call);
#if defined(_WIN32)
  void Told(substitute_host::platform::SystemCall call, const std::string& detail);
#endif

  HostSetup setup_;
  substitute_host::HostRecords records_;
  std::unique_ptr<substitute_host::LoadedPlugin> plugin_;
  std::string console_;
  std::vector<MessageBoxRecord> boxes_;
  std::string error_line_;   // Linux: a line of standard error still being written
  std::string told_output_;  // Windows: standard output as the recorders told it, this call
  HostTimeline timeline_;
  void* extension_library_ = nullptr;
};

// The stand-in extension library for a setup's missing exports.
std::string Extension_Library_Path(const HostSetup& setup);

// A scenario table run by the in-process driver. The table is a child entry of the test
// program, named `name`: its arguments are a scenario's name and a life's index, and a child
// runs that one life against the plug-in loaded into it. Keep one as a namespace-scope constant.
class InProcessScenarios {
 public:
  InProcessScenarios(const char* name, const DriverScenario* table, std::size_t count);
  InProcessScenarios(const InProcessScenarios&) = delete;
  InProcessScenarios& operator=(const InProcessScenarios&) = delete;

  // Makes a server folder for the scenario in `row`, then runs each of its lives there, each
  // in a fresh process.
  void Run(std::size_t row) const;

 private:
  std::string Live(const std::string& folder, const std::vector<std::string>& arguments) const;

  const char* name_;
  const DriverScenario* table_;
  std::size_t count_;
  RegisteredChildEntry entry_;
};
