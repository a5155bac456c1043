// The host's settings record as the host lays it out, as far as the game log reads it:
// two switch bytes and the log file stem, a HostString (bookkeeping word, 16 bytes of
// characters or a pointer-sized pointer to a heap block, length, capacity).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "host_record_facts.h"

class HostSettingsRecord {
 public:
  HostSettingsRecord(bool write_all_headers, bool echo_to_console, const std::string& stem) {
    std::memset(bytes_, 0x5A, sizeof bytes_);  // the host's other fields: anything
    bytes_[substitute_host::host_settings::kWriteAllHeadersOffset] = write_all_headers ? 1 : 0;
    bytes_[substitute_host::host_settings::kEchoToConsoleOffset] = echo_to_console ? 1 : 0;
    Set_Stem(stem);
  }
  HostSettingsRecord(const HostSettingsRecord&) = delete;
  HostSettingsRecord& operator=(const HostSettingsRecord&) = delete;

  // Up to 15 characters are held in place; longer stems in a block of their own with
  // `heap_capacity` (at least the length) as capacity.
  void Set_Stem(const std::string& stem, std::uint32_t heap_capacity = 0) {
    namespace host_string = substitute_host::host_string;
    unsigned char* field = bytes_ + substitute_host::host_settings::kLogFileStemOffset;
    const std::uint32_t length = static_cast<std::uint32_t>(stem.size());
    std::uint32_t capacity = host_string::kInPlaceCapacity;
    // whatever the host left behind the characters
    std::memset(field + host_string::kCharsOffset, 0x77, host_string::kCharsSize);
    if (length <= host_string::kInPlaceCapacity && heap_capacity == 0) {
      std::memcpy(field + host_string::kCharsOffset, stem.c_str(), stem.size() + 1);
    } else {
      capacity = heap_capacity > length ? heap_capacity : length;
      heap_block_.assign(capacity + 1, '\x66');
      std::memcpy(&heap_block_[0], stem.c_str(), stem.size() + 1);
      const char* block = heap_block_.data();
      std::memcpy(field + host_string::kCharsOffset, &block, sizeof block);
    }
    std::memcpy(field + host_string::kLengthOffset, &length, sizeof length);
    std::memcpy(field + host_string::kCapacityOffset, &capacity, sizeof capacity);
  }

  void* Address() { return bytes_; }

 private:
  alignas(8) unsigned char bytes_[substitute_host::host_settings::kSize];
  std::string heap_block_;
};
