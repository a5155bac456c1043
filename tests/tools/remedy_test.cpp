#include "check/remedy.h"

#include <gtest/gtest.h>

#include "cmd_safety.h"

namespace harvane_check {
namespace {

TEST(Remedy, EveryCopyFailureRemedyIsSafeToPasteIntoCmdForEveryMap) {
  for (const MapEntry& map : MapCatalogue) {
    for (const std::uint32_t code : {2u, 3u, 5u, 32u, 112u, 1234u}) {
      const std::string remedy = Copy_Failure_Remedy(map, code);
      EXPECT_EQ(Unquoted_Cmd_Hazard(remedy), "") << map.key << ", code " << code << ": " << remedy;
    }
  }
}

TEST(Remedy, AccessDeniedNamesTheQuotedFileAndClearsEveryMark) {
  for (const MapEntry& map : MapCatalogue) {
    const std::string quoted = "\"data\\" + std::string(map.level_file_name) + "\"";
    EXPECT_NE(Copy_Failure_Remedy(map, 5).find("attrib -r -h -s " + quoted), std::string::npos) << map.key;
  }
}

TEST(Remedy, EachCodeHasItsOwnAdvice) {
  const MapEntry& map = MapCatalogue[2];
  // "<code>|<words the advice must hold>"
  const std::pair<std::uint32_t, const char*> cases[] = {
      {2, "lacks \"C&C_Under.ldd\""}, {3, "is missing"}, {5, "cannot be replaced"},
      {32, "holds \"data\\C&C_Under.ldd\" open"}, {112, "full"}, {87, "Windows error 87"}};
  for (const auto& [code, words] : cases) {
    EXPECT_NE(Copy_Failure_Remedy(map, code).find(words), std::string::npos) << code << ": " << Copy_Failure_Remedy(map, code);
  }
}

}  // namespace
}  // namespace harvane_check
