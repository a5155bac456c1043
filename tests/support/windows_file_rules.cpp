#include "windows_file_rules.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "wine_file_attributes.h"

namespace {

using wine_attributes::kArchive;
using wine_attributes::kHidden;
using wine_attributes::kReadOnly;
using wine_attributes::kSystem;

void Lay_Out_Marked_Files(const ServerFolder& folder) {
  const struct {
    const char* name;
    std::uint32_t marks;
  } files[] = {{"plain.txt", 0},      {"read-only.txt", kReadOnly},   {"hidden.txt", kHidden},
               {"system.txt", kSystem}, {"hidden-2.txt", kHidden}, {"system-2.txt", kSystem}};
  for (const auto& file : files) {
    folder.Write(file.name, file.name);
    folder.Write(std::string("data/") + file.name, "old");
    for (const std::string& path : {folder.Path() + "/" + file.name, folder.Path() + "/data/" + file.name}) {
      ASSERT_TRUE(wine_attributes::Set_Attributes(path, file.marks)) << path;
    }
  }
  folder.Write("data/empty/.keep", "");  // a folder; the file in it is only how it is made
  std::remove((folder.Path() + "/data/empty/.keep").c_str());
}

void Expect_Attributes(WindowsFileCalls& windows) {
  const struct {
    const char* path;
    std::uint32_t attributes;
    std::uint32_t error;  // when the answer is invalid
  } queries[] = {
      {"plain.txt", kArchive, 0},
      {"read-only.txt", kArchive | kReadOnly, 0},
      {"hidden.txt", kArchive | kHidden, 0},
      {"system.txt", kArchive | kSystem, 0},
      {"data", wine_attributes::kDirectory, 0},
      {"absent.txt", wine_attributes::kInvalid, 2},
      {"nowhere\\absent.txt", wine_attributes::kInvalid, 3},
  };
  for (const auto& query : queries) {
    SCOPED_TRACE(query.path);
    EXPECT_EQ(windows.Get_File_Attributes(query.path), query.attributes);
    if (query.attributes == wine_attributes::kInvalid) {
      EXPECT_EQ(windows.Last_Error(), query.error);
    }
  }
}

// Where Wine (8) departs from Windows, the row says so and is not asked of Wine: it lets a copy
// replace a hidden or system file, and keeps the target's writability. Windows' rule
// for an existing target: CopyFile creates it as CreateFile's CREATE_ALWAYS would, with the
// source's attributes, and that fails with 5 on a read-only file, and on a hidden or system
// one unless the new attributes carry the same mark.
void Expect_Copies(WindowsFileCalls& windows, const ServerFolder& folder) {
  const struct {
    const char* what;
    const char* source;
    const char* target;
    bool fail_if_exists;
    std::uint32_t error;           // 0: the copy succeeds
    std::uint32_t new_attributes;  // of the target, when the copy succeeds
    bool not_under_wine;           // a rule of Windows' that Wine does not follow
  } copies[] = {
      {"a read-only source", "read-only.txt", "data\\ro-copy.txt", false, 0, kArchive | kReadOnly, false},
      {"a hidden source", "hidden.txt", "data\\hidden-copy.txt", false, 0, kArchive | kHidden, false},
      {"a system source", "system.txt", "data\\system-copy.txt", false, 0, kArchive | kSystem, false},
      {"over a plain file, from a read-only source", "read-only.txt", "data\\plain.txt", false, 0, kArchive | kReadOnly,
       true},
      {"over a read-only file", "plain.txt", "data\\read-only.txt", false, 5, 0, false},
      {"over a hidden file", "plain.txt", "data\\hidden.txt", false, 5, 0, true},
      {"over a system file", "plain.txt", "data\\system.txt", false, 5, 0, true},
      {"over a hidden file, from a hidden source", "hidden.txt", "data\\hidden-2.txt", false, 0, kArchive | kHidden,
       false},
      {"over a system file, from a system source", "system.txt", "data\\system-2.txt", false, 0, kArchive | kSystem,
       false},
      {"over a read-only file, overwriting refused", "plain.txt", "data\\read-only.txt", true, 80, 0, false},
      {"from a folder", "data", "data\\folder-copy.txt", false, 5, 0, false},
      {"over a folder", "plain.txt", "data\\empty", false, 5, 0, false},
  };
  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.what);
    if (copy.not_under_wine && wine_attributes::Under_Wine()) continue;
    const bool copied = windows.Copy_File(copy.source, copy.target, copy.fail_if_exists);
    EXPECT_EQ(copied, copy.error == 0);
    if (copy.error == 0) {
      EXPECT_EQ(windows.Get_File_Attributes(copy.target), copy.new_attributes);
    } else {
      EXPECT_EQ(windows.Last_Error(), copy.error);
    }
  }
  EXPECT_EQ(folder.Read("data/read-only.txt"), "old");
  if (!wine_attributes::Under_Wine()) {
    EXPECT_EQ(folder.Read("data/hidden.txt"), "old");
    EXPECT_EQ(folder.Read("data/system.txt"), "old");
  }
  EXPECT_EQ(folder.Read("data/system-2.txt"), "system.txt");
}

void Expect_Changes_And_Removals(WindowsFileCalls& windows, const ServerFolder& folder) {
  const std::string read_only = "data\\read-only.txt";
  EXPECT_EQ(windows.Remove(read_only), -1);
  EXPECT_EQ(windows.Errno(), 13) << "EACCES";
  EXPECT_TRUE(folder.Exists("data/read-only.txt"));
  EXPECT_TRUE(windows.Set_File_Attributes(read_only, wine_attributes::kNormal));
  EXPECT_EQ(windows.Get_File_Attributes(read_only), kArchive);
  EXPECT_EQ(windows.Remove(read_only), 0);
  EXPECT_FALSE(folder.Exists("data/read-only.txt"));
  EXPECT_EQ(windows.Remove("data\\hidden.txt"), 0) << "hidden does not stop a deletion";
  EXPECT_EQ(windows.Remove("data\\system.txt"), 0) << "nor does system";
  EXPECT_EQ(windows.Remove("data\\empty"), -1) << "remove deletes files, not folders";
  EXPECT_EQ(windows.Errno(), 13) << "EACCES";
  EXPECT_EQ(windows.Get_File_Attributes("data\\empty"), wine_attributes::kDirectory);
  const std::string hidden_copy = "data\\hidden-copy.txt";
  EXPECT_TRUE(windows.Set_File_Attributes(hidden_copy, kArchive | kReadOnly | kHidden));
  EXPECT_EQ(windows.Get_File_Attributes(hidden_copy), kArchive | kReadOnly | kHidden);
  EXPECT_TRUE(windows.Set_File_Attributes(hidden_copy, kArchive));
  EXPECT_EQ(windows.Get_File_Attributes(hidden_copy), kArchive);
  // Hidden and system together, on a file that is not read-only: Wine keeps both in an
  // extended attribute, which it cannot write once it has made the file read-only.
  const std::string system_copy = "data\\system-copy.txt";
  EXPECT_TRUE(windows.Set_File_Attributes(system_copy, kArchive | kHidden | kSystem));
  EXPECT_EQ(windows.Get_File_Attributes(system_copy), kArchive | kHidden | kSystem);
  EXPECT_FALSE(windows.Set_File_Attributes("absent.txt", kArchive));
  EXPECT_EQ(windows.Last_Error(), 2u);
}

}  // namespace

void Expect_Windows_File_Rules(WindowsFileCalls& windows, const ServerFolder& folder) {
  Lay_Out_Marked_Files(folder);
  if (::testing::Test::HasFatalFailure()) return;
  Expect_Attributes(windows);
  Expect_Copies(windows, folder);
  Expect_Changes_And_Removals(windows, folder);
}
