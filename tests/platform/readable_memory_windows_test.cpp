// The Windows build's check that a range of memory can be read, on pages the system marks in
// every way it can: the host image is probed through it before any byte of it is read.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32.h"

namespace {

constexpr SIZE_T kPage = 4096;

// Three pages committed with `first`, `second` and `third`, released at the end of the scope.
class ThreePages {
 public:
  ThreePages(DWORD first, DWORD second, DWORD third) {
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 3 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    const DWORD protections[] = {first, second, third};
    for (int page = 0; page < 3 && base_ != nullptr; ++page) {
      DWORD old = 0;
      if (protections[page] == 0) {
        VirtualFree(base_ + page * kPage, kPage, MEM_DECOMMIT);  // reserved, not committed
      } else if (!VirtualProtect(base_ + page * kPage, kPage, protections[page], &old)) {
        ADD_FAILURE() << "cannot protect page " << page << " with 0x" << std::hex << protections[page];
      }
    }
  }
  ~ThreePages() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  ThreePages(const ThreePages&) = delete;
  ThreePages& operator=(const ThreePages&) = delete;
  const char* Page(int page) const { return base_ + page * kPage; }
  bool Allocated() const { return base_ != nullptr; }

 private:
  char* base_ = nullptr;
};

TEST(ReadableMemoryOnWindows, OnlyCommittedPagesWithoutNoAccessOrGuardAreReadable) {
  constexpr DWORD kReserved = 0;
  struct Case {
    const char* what;
    DWORD middle;   // the middle page's protection, between two read-write pages
    bool readable;  // the middle page alone, and any range that crosses it
  };
  const Case cases[] = {
      {"read-write", PAGE_READWRITE, true},
      {"read-only", PAGE_READONLY, true},
      {"executable and readable", PAGE_EXECUTE_READ, true},
      {"no access", PAGE_NOACCESS, false},
      {"a guard page", PAGE_READWRITE | PAGE_GUARD, false},
      {"a read-only guard page", PAGE_READONLY | PAGE_GUARD, false},
      {"reserved, not committed", kReserved, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThreePages pages(PAGE_READWRITE, c.middle, PAGE_READWRITE);
    ASSERT_TRUE(pages.Allocated());
    EXPECT_TRUE(Is_Readable_Memory(pages.Page(0), kPage)) << "the page before";
    EXPECT_EQ(Is_Readable_Memory(pages.Page(1), kPage), c.readable);
    EXPECT_EQ(Is_Readable_Memory(pages.Page(1) + kPage - 1, 1), c.readable) << "its last byte";
    EXPECT_EQ(Is_Readable_Memory(pages.Page(0) + kPage - 8, 16), c.readable) << "a range into it";
    EXPECT_EQ(Is_Readable_Memory(pages.Page(0), 3 * kPage), c.readable) << "a range across it";
    EXPECT_TRUE(Is_Readable_Memory(pages.Page(2), kPage)) << "the page after";
  }
}

}  // namespace
