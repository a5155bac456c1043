// The records the plug-in host hands a plug-in, as the host lays them out: byte offsets from
// each record's start. Independent of the plug-in's constants, so a wrong offset on either
// side shows up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace substitute_host {

// The host's string (28 bytes): a bookkeeping word, 16 bytes that hold the characters in
// place while the capacity is 15 and otherwise, in their first bytes, a pointer to a heap
// block, then the length and the capacity.
namespace host_string {
constexpr std::size_t kBookkeepingOffset = 0;
constexpr std::size_t kCharsOffset = 4;
constexpr std::size_t kCharsSize = 16;
constexpr std::size_t kLengthOffset = 20;
constexpr std::size_t kCapacityOffset = 24;
constexpr std::size_t kSize = 28;
constexpr std::uint32_t kInPlaceCapacity = 15;
}  // namespace host_string

namespace plugin_info {
constexpr std::size_t kNameOffset = 4;          // a host string
constexpr std::size_t kVersionOffset = 36;      // a host string
constexpr std::size_t kHostVersionOffset = 64;  // a host string
constexpr std::size_t kFlagOffset = 92;         // one byte
constexpr std::size_t kSize = 96;
}  // namespace plugin_info

// The host's settings record, as far as the game log reads it.
namespace host_settings {
constexpr std::size_t kWriteAllHeadersOffset = 150;  // one byte
constexpr std::size_t kEchoToConsoleOffset = 151;    // one byte
constexpr std::size_t kLogFileStemOffset = 196;      // a host string
constexpr std::size_t kSize = 224;
}  // namespace host_settings

// The script-commands table: a header of two 32-bit words, then 32-bit cells.
namespace command_table {
constexpr std::size_t kSizeFieldOffset = 0;
constexpr std::size_t kVersionFieldOffset = 4;
constexpr std::uint32_t kSize = 816;
constexpr std::uint32_t kVersion = 174;
}  // namespace command_table

// The object Get_Game_Data answers: the loaded map's file name, through a pointer.
namespace game_data {
constexpr std::size_t kMapNameOffset = 0x28;
}  // namespace game_data

}  // namespace substitute_host
