#include "engine/ZeroedTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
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

}  // namespace
}  // namespace cvx
