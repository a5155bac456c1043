// What an administrator types to mend what the tools find: commands meant to be pasted into
// cmd as printed, and what to do about a copy into data that failed.
#pragma once

#include <cstdint>
#include <string>

#include "rotation/map_catalogue.h"

namespace harvane_check {

// `path` between double quotes, as cmd needs it: most level file names hold '&', which
// unquoted ends a command ("data\C&C_Under.ldd" becomes "data\C" and a second command).
std::string Quoted_For_Cmd(const std::string& path);

// The command that clears every mark that stops a copy over `path` (read-only, hidden,
// system): attrib -r -h -s "data\C&C_Under.ldd".
std::string Clear_Marks_Command(const std::string& path);

// What to do when the copy of `map`'s level file into data fails with Windows error `code`
// (2, 3, 5, 32, 112 or another), in words, any command quoted for cmd.
std::string Copy_Failure_Remedy(const MapEntry& map, std::uint32_t code);

}  // namespace harvane_check
