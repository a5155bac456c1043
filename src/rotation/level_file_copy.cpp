#include "rotation/level_file_copy.h"

#include "common/console.h"
#include "platform/win32.h"

bool Copy_Level_File(const MapEntry& map, int version, char (&source_path)[kSourcePathBufferSize]) {
  Format_Version_Source_Path(map, version, source_path);
  const FormattedText target = Data_Destination_Path(map);
  if (CopyFileA(source_path, target.c_str(), FALSE)) {
    // The copy took the version file's attributes; read-only, or hidden or system where the
    // next version is not, it would refuse that version (5) and the rotation would stop here.
    Clear_Attributes_That_Block_Copies(target.c_str());
    return true;
  }
  Console_Print("Copying failed...\nWindows system error code: %i\n", static_cast<int>(GetLastError()));
  return false;
}
