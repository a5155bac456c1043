// The checker's reading of a file that a running server replaces meanwhile.
#include "check/file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "server_folder.h"

namespace {

using harvane_check::ReadOutcome;
using harvane_check::Read_Steady;

// The server copies one version over another, as often as it can: a read that catches it
// half-way must say the file is being replaced, never hand back bytes of neither version.
TEST(ReadSteady, FileReplacedWhileReadIsNeverTakenForWhatItHolds) {
  ServerFolder folder;
  const std::string one(1 << 20, '1'), two(1 << 20, '2');  // same size: only the bytes tell
  const std::string path = folder.Path() + "/data/C&C_Complex.ldd";
  folder.Write("data/C&C_Complex.ldd", one);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    for (bool second = true; !stop; second = !second) {
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) continue;
      const std::string& content = second ? two : one;
      // Written in pieces, as a copy goes.
      for (std::size_t at = 0; at < content.size(); at += 65536) std::fwrite(content.data() + at, 1, 65536, file);
      std::fclose(file);
    }
  });
  int read = 0, changing = 0;
  for (int attempt = 0; attempt < 30; ++attempt) {
    const harvane_check::FileRead result = Read_Steady(path);
    if (result.outcome == ReadOutcome::Changing) {
      ++changing;
      continue;
    }
    EXPECT_EQ(result.outcome, ReadOutcome::Read);  // no early return: the writer must be stopped
    if (result.outcome != ReadOutcome::Read) continue;
    ++read;
    EXPECT_TRUE(result.content == one || result.content == two) << "a read mixing two versions, " << result.content.size() << " bytes";
  }
  stop = true;
  server.join();
  std::printf("%d reads whole, %d while being replaced\n", read, changing);
}

TEST(ReadSteady, TellsAMissingFileFromAnUnreadableOne) {
  ServerFolder folder;
  folder.Write("Complex1/C&C_Complex.ldd/inside", "a folder with the file's name");
  EXPECT_EQ(Read_Steady(folder.Path() + "/data/C&C_Complex.ldd").outcome, ReadOutcome::Missing);
  EXPECT_EQ(Read_Steady(folder.Path() + "/Complex1/C&C_Complex.ldd").outcome, ReadOutcome::Unreadable);
  folder.Write("data/C&C_Complex.ldd", "level");
  const harvane_check::FileRead level = Read_Steady(folder.Path() + "/data/C&C_Complex.ldd");
  EXPECT_EQ(level.outcome, ReadOutcome::Read);
  EXPECT_EQ(level.content, "level");
}

}  // namespace
