#include "dbtools/ConsumeAllTables.h"

#include <utility>

namespace cvx {

namespace {

// Calls visit with every table in file order.
template <typename Visit>
void VisitInFileOrder(const ConsumeAllTables& t, Visit&& visit) {
  visit(t.tableDefinitions);
  visit(t.bufferSizes);
  visit(t.frames);
  visit(t.frameMessages);
  visit(t.messages);
  visit(t.messageElements);
  visit(t.sources);
  visit(t.rates);
  visit(t.pieces);
  visit(t.groups);
  visit(t.binaries);
  visit(t.bitfields);
  visit(t.enums);
  visit(t.floats);
  visit(t.ints);
  visit(t.statuses);
  visit(t.texts);
  visit(t.uints);
}

// What of a record in memory goes to the file: the whole record, or the file's words of an entry that
// keeps working words behind them.
template <typename Element>
const auto& FileRecord(const Element& element) {
  if constexpr (requires { element.record; }) {
    return element.record;
  } else {
    return element;
  }
}

template <typename Records>
std::uint64_t FileRecordBytes(const Records&) {
  return sizeof(FileRecord(std::declval<const typename Records::value_type&>()));
}

template <typename T>
void Append(std::vector<std::uint8_t>& image, const T& value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  image.insert(image.end(), bytes, bytes + sizeof(T));
}

}  // namespace

BitPlacement PlaceBits(std::int32_t startingBit, std::int32_t size) {
  const auto shift = static_cast<std::uint32_t>(startingBit) & 31u;
  const auto byteOffset = static_cast<std::uint32_t>((std::int64_t{startingBit} - shift) / 8);
  const std::uint32_t mask =
      size == 32 ? 0xFFFFFFFFu : ((1u << (static_cast<std::uint32_t>(size) & 31u)) - 1u) << shift;
  return {byteOffset, mask, shift};
}

std::uint64_t DefineRegistryTables(ConsumeAllTables& tables) {
  std::array<TableDefinitionRecord, kRegistryTableDefinitions> definitions{};
  std::size_t pair = 0;
  // The header and one terminator, then each table followed by its terminator.
  std::uint64_t offset = kRegistryHeaderBytes + 4;
  VisitInFileOrder(tables, [&](const auto& records) {
    definitions[pair++] = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(records.size())};
    offset += records.size() * FileRecordBytes(records) + 4;
  });
  tables.tableDefinitions = definitions;
  return offset;
}

std::int32_t CheckGeneratedImage(std::span<const std::uint8_t> image) {
  return image.size() >= kRegistryImageBytes ? kRegistryTooBig : CheckRegistryImage(image);
}

std::vector<std::uint8_t> AssembleRegistryImage(const ConsumeAllTables& tables) {
  std::vector<std::uint8_t> image;
  image.reserve(tables.header.ByteLength);
  Append(image, tables.header);
  Append(image, kRegistryTableTerminator);
  VisitInFileOrder(tables, [&](const auto& records) {
    for (const auto& record : records) Append(image, FileRecord(record));
    Append(image, kRegistryTableTerminator);
  });
  return image;
}

}  // namespace cvx
