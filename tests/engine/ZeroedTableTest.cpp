#include "engine/ZeroedTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cvx {
namespace {

// Whole pages are given back rather than written: the bytes beside the range, on the pages it only
// touches, must keep their values.
TEST(ZeroBytes, ZeroesExactlyTheRangeWhereverItsEndsFallOnThePages) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  struct Case {
    std::size_t from, length;
  };
  const Case cases[] = {{10, 100},        {page - 8, 16},      {page + 3, 3 * page - 5},
                        {page, 2 * page}, {page / 2, 0},       {0, 5 * page}};
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes(6 * page, 0xAB);
    ZeroBytes(bytes.data() + c.from, c.length);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= c.from && i < c.from + c.length;
      if (bytes[i] != (inside ? 0 : 0xAB)) {
        ADD_FAILURE() << "byte " << i << " of the range " << c.from << " + " << c.length;
        break;
      }
    }
  }
}

// The recording ring and the decoder's buffers lean on this: a huge-page mapping whose start or end fell
// inside a huge page would be left in small pages there.
TEST(ZeroPages, AHugePageMappingCoversWholeAlignedHugePagesAndASmallOneIsAsAsked) {
  struct Case {
    std::size_t bytes;
    PageSize pages;
    std::size_t expected;
    bool aligned;
  };
  const Case cases[] = {{kHugePageBytes + 1, PageSize::Huge, 2 * kHugePageBytes, true},
                        {3 * kHugePageBytes, PageSize::Huge, 3 * kHugePageBytes, true},
                        {kHugePageBytes - 1, PageSize::Huge, kHugePageBytes - 1, false},
                        {kHugePageBytes + 1, PageSize::Small, kHugePageBytes + 1, false}};
  for (const Case& c : cases) {
    ZeroPages pages(c.bytes, c.pages);
    EXPECT_EQ(pages.Bytes(), c.expected) << c.bytes;
    if (c.aligned) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages.Data()) % kHugePageBytes, 0u) << c.bytes;
    }
    auto* bytes = static_cast<unsigned char*>(pages.Data());
    EXPECT_EQ(bytes[0] | bytes[pages.Bytes() - 1], 0) << c.bytes;
    bytes[pages.Bytes() - 1] = 0xAB;
    pages.Zero();
    EXPECT_EQ(bytes[pages.Bytes() - 1], 0) << c.bytes;
  }
}

// Pages populated beside their writer keep what it wrote.
TEST(ZeroPages, PopulatingPagesKeepsWhatTheyHold) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  ZeroPages pages(4 * page);
  auto* bytes = static_cast<unsigned char*>(pages.Data());
  bytes[page + 7] = 0x5A;
  ASSERT_TRUE(PopulatePages(bytes, 4 * page));
  for (std::size_t i = 0; i < 4 * page; ++i) {
    if (bytes[i] != (i == page + 7 ? 0x5A : 0)) {
      ADD_FAILURE() << "byte " << i;
      break;
    }
  }
}

}  // namespace
}  // namespace cvx
