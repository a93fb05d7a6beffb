// Steps 19 to 22 of a Consume-All run: the Buffer Sizes and Table Definition tables, the Registry Header
// and the file itself.
#include <cstdio>
#include <cstring>
#include <string>

#include "dbtools/ConsumeAllGenerator.h"
#include "dbtools/ConsumeAllQueries.h"
#include "dbtools/ConsumeAllRows.h"
#include "engine/Crc32.h"
#include "engine/Queryutil.h"
#include "engine/TextUtil.h"
#include "engine/ascbd/RegistryLoad.h"
#include "platform/AtomicFile.h"
#include "platform/ByteRecord.h"
#include "platform/RegularFile.h"
#include "platform/db/DbText.h"

namespace cvx {

namespace {

constexpr std::string_view kHeader = "Registry Header";
constexpr std::string_view kRegistryFile = "Registry file";
constexpr std::size_t kVersionCharacters = 256;

// A database name in Windows-1252, cut at the field's 32 bytes: a name of 32 characters or more fills
// the field with no terminating zero.
void SetHeaderName(char (&field)[32], const std::string& utf8) {
  char narrow[sizeof(field) + 1] = {};
  CopyWideToAnsi(narrow, Utf8ToUtf16(utf8), sizeof(narrow));
  std::memcpy(field, narrow, sizeof(field));
}

}  // namespace

int TGenConsumeAllForm1::CreateBufferSizesTable() {
  std::uint32_t total = 0;
  for (const GroupRecord& group : tables_.groups) total += group.Size;
  tables_.bufferSizes = {total, 0};
  return 0;
}

int TGenConsumeAllForm1::CreateTableDefinitionTable(std::uint64_t& registryLength) {
  registryLength = DefineRegistryTables(tables_);
  return 0;
}

int TGenConsumeAllForm1::CreateRegistryHeader(std::uint64_t registryLength, std::int32_t configurationId) {
  RegistryHeader& header = tables_.header;
  header = RegistryHeader{};
  if (!OpenQuery(kHeader, DbPropertiesSql(), {}, "Error running dbProperties query.")) return -1;
  for (; !query1_.Eof(); query1_.Next()) {
    std::string name;
    std::string value;
    if (GetQueryFieldText(query1_, "Name", name) != 0) {
      return RefuseTable(kHeader, "dbProperty", "a Name is NULL or empty");
    }
    if (GetQueryFieldText(query1_, "Value", value) != 0) continue;
    if (name == "Project") SetHeaderName(header.Project, value);
    if (name == "ASCBVersion") header.ASCBVersion = PackVersionString(value);
    if (name == "DataVersion") header.DataVersion = PackVersionString(value);
    if (name == "ToolDataVersion") header.ToolDataVersion = PackVersionString(value);
  }

  if (!OpenQuery(kHeader, ConfigurationSql(), {{"id", configurationId}}, "Error running Configuration query.")) {
    return -1;
  }
  const std::string row = "Configuration " + std::to_string(configurationId);
  if (query1_.RecordCount() != 1) {
    messages_.push_back(query1_.RecordCount() == 0 ? "Configuration Not Found."
                                                   : "Multiple Configurations Found with same ID.");
    return RefuseTable(kHeader, row, std::to_string(query1_.RecordCount()) + " rows");
  }
  std::string name;
  std::int32_t generation = 0;
  if (GetQueryFieldText(query1_, "Name", name) != 0) return RefuseTable(kHeader, row, "its Name is NULL or empty");
  if (GetQueryFieldInt(query1_, "LastRegGenId", generation) != 0) {
    return RefuseTable(kHeader, row, "its LastRegGenId is NULL");
  }
  SetHeaderName(header.Name, name);

  header.EndianMarker = kRegistryEndianMarker;
  header.ByteLength = static_cast<std::uint32_t>(registryLength);
  header.FormatWord = 3;
  header.TableDefinitionOffset = kRegistryHeaderBytes + 4;
  header.LastRegGenId = static_cast<std::uint32_t>(generation);
  header.LayoutWord = 0x01010000u;
  std::snprintf(header.Identifier, sizeof(header.Identifier), "%d-0-0-%08X", configurationId, header.LastRegGenId);
  SetFixedText(header.Maker, "NVB");
  SetFixedText(header.Generator, "CONSUME ALL");
  return 0;
}

std::uint32_t TGenConsumeAllForm1::PackVersionString(std::string_view text) {
  char narrow[kVersionCharacters + 1] = {};
  CopyWideToAnsi(narrow, Utf8ToUtf16(text), sizeof(narrow));
  const std::string_view version(narrow);
  std::size_t position = 0;
  std::uint32_t packed = 0;
  for (int number = 0; number < 4; ++number) {
    std::uint8_t value = 0;
    while (position < version.size() && version[position] >= '0' && version[position] <= '9') {
      value = static_cast<std::uint8_t>(value * 10 + (version[position] - '0'));
      ++position;
    }
    if (position < version.size() && version[position] == '.') ++position;
    packed = packed << 8 | value;
  }
  return packed;
}

int TGenConsumeAllForm1::WriteRegistryFile(const std::string& fileName) {
  std::vector<std::uint8_t> image = AssembleRegistryImage(tables_);
  const std::int32_t check = CheckGeneratedImage(image);
  if (check != 0) {
    messages_.push_back(RegistryRefusalText(check, false));
    return RefuseTable(kRegistryFile, "", "the registry fails its check with code " + std::to_string(check));
  }
  const std::uint32_t crc = Crc32Update(0, image.data(), image.size());
  const auto* crcBytes = reinterpret_cast<const std::uint8_t*>(&crc);
  image.insert(image.end(), crcBytes, crcBytes + sizeof(crc));
  const FileResult written = WriteFileAtomically(fileName, image.data(), image.size());
  if (!written) return RefuseTable(kRegistryFile, fileName, OpenErrorText(written.error));
  return 0;
}

int TGenConsumeAllForm1::FreeRegistryTables() {
  tables_ = ConsumeAllTables{};
  pieceIndex_.clear();
  firstElement_.clear();
  messageIndex_.clear();
  return 0;
}

}  // namespace cvx
