// Fuzz target: loads an arbitrary MAP file image into the channel map, as a file chosen by the operator
// would be, then sorts it, builds the grid, reads the cells a view shows first and writes the exports.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapExports.h"
#include "engine/channels/MapFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;

// Every transmit definition a loaded file asks for is taken, so that path runs too.
class AcceptingTxWords final : public Arinc429TxWords {
 public:
  double TxMasterRate(std::uint32_t, std::uint32_t txChannel) const override { return txChannel == 0 ? 12.5 : 0.0; }
  std::optional<std::uint32_t> DefineArinc429TxWord(std::uint32_t slot, std::uint32_t, std::uint32_t, std::uint32_t,
                                                    std::uint8_t) override {
    return slot >= 256 ? next_++ : slot;
  }
  void RestartTxSlots(std::uint8_t, std::uint32_t) override { next_ = 0; }

 private:
  std::uint32_t next_ = 0;
};

void ReadRow(int row) {
  for (int column = 0; column < kGridColumnKinds; ++column) ChannelGrid.CellText(row, static_cast<GridColumn>(column));
  ChannelGrid.EntryDisplayRows(ChannelGrid.EntryOfRow(row));
}

// The rows a view shows first, as many as a tall window holds, and the last one in use.
void ReadShownCells() {
  const int last = std::min(ChannelGrid.ChannelGridRowsUsed(), ChannelGrid.RowCount() - 1);
  for (int row = 0; row <= std::min(last, 200); ++row) ReadRow(row);
  ReadRow(last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static AcceptingTxWords txWords;
  fuzz::SilenceDialogs();
  ChannelMapPeers.arinc429 = &txWords;
  if (!LoadMapImage(std::span<const std::uint8_t>(data, size))) return 0;
  SortChannelMap();
  BuildChannelGrid();
  ReadShownCells();
  // Where the exports go (memory-backed, as every export is flushed to disk).
  static const fuzz::ScratchFolder folder("map_load_fuzz");
  const std::string mapPath = folder.File("fuzz.map");
  WriteMapCsvListing(mapPath);
  WriteZebConfigFiles(mapPath);
  WriteAbcConfigFiles(mapPath);
  // The listing is appended to; start afresh so that it does not grow without end.
  ::unlink(ExportPathsFor(mapPath).listing.c_str());
  return 0;
}
