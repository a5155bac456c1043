#include "platform/win32.h"

void Clear_Attributes_That_Block_Copies(const char* path) {
  constexpr DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  if ((attributes & kInTheWay) == 0) return;
  const DWORD kept = attributes & ~kInTheWay;
  // Windows reads 0 as "leave them as they are"; a file with nothing left is a normal one.
  SetFileAttributesA(path, kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
}
