// The rehearsal's own folder in the system's temporary folder: the copy of the server folder
// it plays in, and the file the plug-in's console passes through. The server folder the
// administrator gave is only read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rotation/map_catalogue.h"

namespace harvane_host {

// A fresh folder "harvane-rehearsal-<process>-<n>" in the temporary folder; empty, and the
// reason in `why`, when none can be made.
std::string Make_Scratch_Folder(std::string& why);

// Copies into `to` (which must not exist yet) what the plug-in reads and writes in `from`:
// Harvane.ini, the data folder with the level file of every catalogue map, and for each map
// with a count above 0 the folders <key>1..<key>count with the level file in each. Each entry
// keeps its kind (a folder where a file belongs stays a folder) and the marks that decide
// whether a copy can replace it (read-only, hidden, system). Returns what could not be copied,
// one line each.
std::vector<std::string> Copy_Server_Folder(const std::string& from, const std::string& to,
                                            const std::array<std::int32_t, kMapCount>& counts);

// Removes the folder and everything in it, read-only entries included; false when some of it
// stays.
bool Remove_Folder(const std::string& folder);

}  // namespace harvane_host
