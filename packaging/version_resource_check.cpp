// Reads a Windows binary's version resource through the Windows API, as Explorer's Details
// tab and hosting panels do, and compares it with the release the build says it is.
// A test program of the windows build; it is not shipped.
//   version_resource_check FILE VERSION PRODUCT ORIGINAL_FILE_NAME dll|app
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Expect(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "version resource: %s\n", what.c_str());
  ++failures;
}

// "1.2.3" as the two words of a fixed version, 1.2.3.0.
bool Version_Words(const char* version, DWORD& high, DWORD& low) {
  unsigned major = 0, minor = 0, patch = 0;
  if (std::sscanf(version, "%u.%u.%u", &major, &minor, &patch) != 3) return false;
  high = MAKELONG(minor, major);
  low = MAKELONG(0, patch);
  return true;
}

std::string Words_Text(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
  return text;
}

void Check_Fixed_Part(const std::vector<char>& resource, const char* version, bool is_dll) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(resource.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed) {
    Expect(false, "no fixed part");
    return;
  }
  Expect(fixed->dwSignature == 0xFEEF04BDu, "the fixed part's signature is wrong");
  DWORD high = 0, low = 0;
  if (!Version_Words(version, high, low)) {
    Expect(false, std::string("the expected version is not MAJOR.MINOR.PATCH: ") + version);
    return;
  }
  const std::string expected = Words_Text(high, low);
  const std::string file_version = Words_Text(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  const std::string product_version = Words_Text(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  Expect(file_version == expected, "file version " + file_version + ", expected " + expected);
  Expect(product_version == expected, "product version " + product_version + ", expected " + expected);
  Expect(fixed->dwFileType == (is_dll ? VFT_DLL : VFT_APP),
         std::string("the file type is not that of ") + (is_dll ? "a DLL" : "a program"));
}

// The texts of the first language the resource lists, as Windows shows them.
void Check_Texts(const std::vector<char>& resource, const char* version, const char* product,
                 const char* file_name) {
  WORD* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(resource.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                      &length) ||
      length < 2 * sizeof(WORD)) {
    Expect(false, "no translation table");
    return;
  }
  const struct {
    const char* key;
    const char* expected;  // null: any text but the empty one
  } texts[] = {
      {"FileVersion", version},       {"ProductVersion", version}, {"ProductName", product},
      {"OriginalFilename", file_name}, {"FileDescription", nullptr},
  };
  for (const auto& text : texts) {
    char path[128];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], text.key);
    char* value = nullptr;
    UINT value_length = 0;
    if (!VerQueryValueA(resource.data(), path, reinterpret_cast<void**>(&value), &value_length) ||
        value == nullptr) {
      Expect(false, std::string("no ") + text.key);
      continue;
    }
    std::printf("  %-17s %s\n", text.key, value);
    if (text.expected != nullptr) {
      Expect(std::strcmp(value, text.expected) == 0,
             std::string(text.key) + " is \"" + value + "\", expected \"" + text.expected + "\"");
    } else {
      Expect(value[0] != '\0', std::string(text.key) + " is empty");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || (std::strcmp(argv[5], "dll") != 0 && std::strcmp(argv[5], "app") != 0)) {
    std::fprintf(stderr, "usage: version_resource_check FILE VERSION PRODUCT ORIGINAL_FILE_NAME dll|app\n");
    return 2;
  }
  const char* file = argv[1];
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(file, &unused);
  if (size == 0) {
    std::fprintf(stderr, "version resource: %s has none (error %lu)\n", file, GetLastError());
    return 1;
  }
  std::vector<char> resource(size);
  if (!GetFileVersionInfoA(file, 0, size, resource.data())) {
    std::fprintf(stderr, "version resource: cannot read that of %s (error %lu)\n", file, GetLastError());
    return 1;
  }
  std::printf("%s:\n", file);
  Check_Fixed_Part(resource, argv[2], std::strcmp(argv[5], "dll") == 0);
  Check_Texts(resource, argv[2], argv[3], argv[4]);
  if (failures == 0) std::printf("version resource: %s is release %s\n", file, argv[2]);
  return failures == 0 ? 0 : 1;
}
