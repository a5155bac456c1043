#include "loaded_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_platform.h"

namespace substitute_host {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "substitute host: %s\n", what.c_str());
  std::abort();
}

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  void* address = platform::Library_Export(library, name);
  if (address == nullptr) Fail(std::string("the plug-in does not export ") + name);
  function = reinterpret_cast<Function>(address);
}

void Put_Word(unsigned char* field, std::size_t offset, std::uint32_t word) {
  std::memcpy(field + offset, &word, sizeof word);
}

std::uint32_t Word_At(const unsigned char* field, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, field + offset, sizeof word);
  return word;
}

// Empty: capacity 15, length 0, first character zero; the bookkeeping word is the host's.
void Put_Empty_String(unsigned char* field) {
  std::memset(field, 0, host_string::kSize);
  Put_Word(field, host_string::kBookkeepingOffset, 0xA5A5A5A5u);
  Put_Word(field, host_string::kCapacityOffset, host_string::kInPlaceCapacity);
}

std::string Read_String(const unsigned char* record, std::size_t offset) {
  const unsigned char* field = record + offset;
  const char* chars = reinterpret_cast<const char*>(field + host_string::kCharsOffset);
  if (Word_At(field, host_string::kCapacityOffset) > host_string::kInPlaceCapacity) {
    std::memcpy(&chars, field + host_string::kCharsOffset, sizeof chars);
  }
  return chars ? std::string(chars, Word_At(field, host_string::kLengthOffset)) : std::string();
}

}  // namespace

HostRecords::HostRecords() {
  std::memset(plugin_info, 0xA5, sizeof plugin_info);
  std::memset(host_settings, 0xA5, sizeof host_settings);
  std::memset(command_table, 0xA5, sizeof command_table);
  for (std::size_t offset : {plugin_info::kNameOffset, plugin_info::kVersionOffset, plugin_info::kHostVersionOffset}) {
    Put_Empty_String(plugin_info + offset);
  }
  Put_Empty_String(host_settings + host_settings::kLogFileStemOffset);
  Set_Log_Switches(false, false);
  Set_Command_Table_Header(command_table::kSize, command_table::kVersion);
  command_table_cell = command_table;
}

HostRecords::~HostRecords() { std::free(stem_block_); }

void HostRecords::Set_Log_Switches(bool write_all_headers, bool echo_to_console) {
  host_settings[host_settings::kWriteAllHeadersOffset] = write_all_headers ? 1 : 0;
  host_settings[host_settings::kEchoToConsoleOffset] = echo_to_console ? 1 : 0;
}

void HostRecords::Set_Log_File_Stem(const std::string& stem, std::uint32_t heap_capacity) {
  unsigned char* field = host_settings + host_settings::kLogFileStemOffset;
  Put_Empty_String(field);
  // Whatever the host left behind the characters: a reader must stop at the length.
  std::memset(field + host_string::kCharsOffset, 0x77, host_string::kCharsSize);
  const std::uint32_t length = static_cast<std::uint32_t>(stem.size());
  Put_Word(field, host_string::kLengthOffset, length);
  if (length <= host_string::kInPlaceCapacity && heap_capacity == 0) {
    std::memcpy(field + host_string::kCharsOffset, stem.c_str(), stem.size() + 1);
  } else {
    // The host's own heap block; the plug-in only reads it.
    const std::uint32_t capacity = heap_capacity > length ? heap_capacity : length;
    std::free(stem_block_);
    stem_block_ = static_cast<char*>(std::malloc(capacity + 1));
    std::memset(stem_block_, 0x66, capacity + 1);
    std::memcpy(stem_block_, stem.c_str(), stem.size() + 1);
    std::memcpy(field + host_string::kCharsOffset, &stem_block_, sizeof stem_block_);
    Put_Word(field, host_string::kCapacityOffset, capacity);
  }
}

void HostRecords::Set_Command_Table_Header(std::uint32_t size, std::uint32_t version) {
  Put_Word(command_table, command_table::kSizeFieldOffset, size);
  Put_Word(command_table, command_table::kVersionFieldOffset, version);
}

std::uint32_t HostRecords::Command_Cell(std::size_t offset) const { return Word_At(command_table, offset); }

std::string HostRecords::Plugin_Info_String(std::size_t offset) const { return Read_String(plugin_info, offset); }

LoadedPlugin::LoadedPlugin(const std::string& library_path) {
  std::string why;
  library_ = platform::Load_Library(library_path, why);
  if (library_ == nullptr) Fail("cannot load " + library_path + ": " + why);
  platform::Record_System_Calls(library_);
  Resolve(library_, "SSGM_Check_Version", check_version_);
  Resolve(library_, "SSGM_Plugin_Load", plugin_load_);
  Resolve(library_, "Set_Script_Commands", set_script_commands_);
  Resolve(library_, "SSGM_Level_Loaded_Hook", level_loaded_);
  Resolve(library_, "Create_Script", create_script_);
  Resolve(library_, "Set_Request_Destroy_Func", set_request_destroy_func_);
  Resolve(library_, "SSGM_Plugin_Unload", unload_);
}

LoadedPlugin::~LoadedPlugin() = default;

bool LoadedPlugin::Check_Version(HostRecords& records) { return check_version_(nullptr, records.plugin_info); }

void LoadedPlugin::Plugin_Load(void* extension_library, HostRecords& records) {
  plugin_load_(extension_library, records.host_settings, nullptr, nullptr, records.plugin_info);
}

bool LoadedPlugin::Set_Script_Commands(HostRecords& records) {
  records.command_table_cell = records.command_table;
  return set_script_commands_(&records.command_table_cell);
}

void LoadedPlugin::Level_Loaded() { level_loaded_(); }

void* LoadedPlugin::Create_Script(const char* name) { return create_script_(name); }

void LoadedPlugin::Set_Request_Destroy_Func(void (*routine)(void*)) { set_request_destroy_func_(routine); }

void LoadedPlugin::Unload() { unload_(); }

void* Open_Extension_Library(const std::string& path) {
  std::string why;
  void* library = platform::Load_Library(path, why);
  if (library == nullptr) Fail("cannot load the extension library " + path + ": " + why);
  return library;
}

}  // namespace substitute_host
