#include "check/remedy.h"

namespace harvane_check {

// A Windows file name cannot hold '"', so quoting is always enough for the name itself.
// Inside quotes cmd still expands %NAME% where NAME is set: no catalogue file holds '%'.
std::string Quoted_For_Cmd(const std::string& path) { return "\"" + path + "\""; }

std::string Clear_Marks_Command(const std::string& path) { return "attrib -r -h -s " + Quoted_For_Cmd(path); }

std::string Copy_Failure_Remedy(const MapEntry& map, std::uint32_t code) {
  const std::string in_data = std::string(Data_Destination_Path(map));
  const std::string versions = std::string(map.key) + "1, " + map.key + "2, ...";
  switch (code) {
    case 2:
      return "a version folder lacks " + Quoted_For_Cmd(map.level_file_name) + ": put the file into each of " + versions +
             " (run harvane-check.exe in the server's folder to see which)";
    case 3:
      return std::string("a version folder (") + versions + ") or the data folder is missing: create it beside " +
             "Harvane.ini (run harvane-check.exe in the server's folder to see which)";
    case 5:
      return Quoted_For_Cmd(in_data) + " cannot be replaced: if it is a folder, move it away; otherwise clear its marks with " +
             Clear_Marks_Command(in_data) + " (in the server's folder)";
    case 32:
      return "another program holds " + Quoted_For_Cmd(in_data) +
             " open (an editor, a backup or a virus scanner): close it or exclude the server's data folder";
    case 112:
      return "the disk holding the server's data folder is full: free some space";
    default:
      return "Windows error " + std::to_string(code) + " while copying into " + Quoted_For_Cmd(in_data) +
             ": run harvane-check.exe in the server's folder";
  }
}

}  // namespace harvane_check
