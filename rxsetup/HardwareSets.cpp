#include "rxsetup/HardwareSets.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ByteRecord.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

#define CVX_SET_FIELD(field, edit, message, member) \
  SetFieldInfo { field, edit, message, offsetof(HardwareSetRecord, member), sizeof(HardwareSetRecord::member) }

void TerminateTexts(HardwareSetRecord& record) {
  TerminateFixedText(record.SetName);
  TerminateFixedText(record.ConfigurationName);
  for (const SetFieldInfo& info : kSetFields) reinterpret_cast<char*>(&record)[info.offset + info.size - 1] = '\0';
}

// Reads count bytes, or fewer at the end of the file; true when all came.
bool ReadWhole(std::FILE* file, void* into, std::size_t count) { return std::fread(into, 1, count, file) == count; }

}  // namespace

const std::array<SetFieldInfo, kSetFieldCount> kSetFields = {
    CVX_SET_FIELD(SetField::MauNicAddress, "MauNicIpAddrEdit", "MAU NIC IP Address", MauNicAddress),
    CVX_SET_FIELD(SetField::AdapterAddress, "Ks10IpAddrEdit", "Kestrel-10 IP Address", AdapterAddress),
    CVX_SET_FIELD(SetField::MauEscapeRegistry, "MauEscRegEdit", "MAU ESCAPE Registry", MauEscapeRegistryPath),
    CVX_SET_FIELD(SetField::MauNicRegistry, "MauNicRegEdit", "MAU NIC Registry", MauNicRegistryPath),
    CVX_SET_FIELD(SetField::NicRegistry, "NicRegEdit", "NIC Registry File", NicRegistryPath),
    CVX_SET_FIELD(SetField::ConsumeEscapeRegistry, "ConsEscEdit", "Consume ESCAPE Registry File",
                  ConsumeEscapeRegistryPath),
    CVX_SET_FIELD(SetField::SystemConfiguration, "SysCfgEdit", "System Configuration File", SystemConfigurationPath),
    CVX_SET_FIELD(SetField::ConsumeZebConfiguration, "ConsZebEdit", "Consume ZEB Configuration File",
                  ConsumeZebConfigurationPath),
    CVX_SET_FIELD(SetField::Bus1ProduceZeb, "Prod1ZebEdit", "ASCB Bus 1 Produce ZEB Configuration File",
                  Bus1ProduceZebPath),
    CVX_SET_FIELD(SetField::Bus1ProduceEscape, "Prod1EscEdit", "ASCB Bus 1 Produce ESCAPE Registry File",
                  Bus1ProduceEscapePath),
    CVX_SET_FIELD(SetField::Bus0ProduceZeb, "Prod0ZebEdit", "ASCB Bus 0 Produce ZEB Configuration File",
                  Bus0ProduceZebPath),
    CVX_SET_FIELD(SetField::Bus0ProduceEscape, "Prod0EscEdit", "ASCB Bus 0 Produce ESCAPE Registry File",
                  Bus0ProduceEscapePath),
    CVX_SET_FIELD(SetField::MapFile, "MapFileEdit", "Mapping File", MapFilePath),
    CVX_SET_FIELD(SetField::Database, "EscapeDbEdit", "Escape Database", DatabasePath),
};

#undef CVX_SET_FIELD

const SetFieldInfo& InfoOf(SetField field) { return kSetFields[static_cast<std::size_t>(field)]; }

std::string SetText(const HardwareSetRecord& record, SetField field) {
  const SetFieldInfo& info = InfoOf(field);
  const char* text = reinterpret_cast<const char*>(&record) + info.offset;
  return std::string(text, strnlen(text, info.size));
}

bool SetSetText(HardwareSetRecord& record, SetField field, std::string_view text) {
  const SetFieldInfo& info = InfoOf(field);
  if (text.size() >= info.size) return false;
  char* into = reinterpret_cast<char*>(&record) + info.offset;
  std::memcpy(into, text.data(), text.size());
  std::memset(into + text.size(), 0, info.size - text.size());
  return true;
}

HardwareSetTable ReadHardwareSets(const std::string& path) {
  HardwareSetTable table;
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error));
  HardwareSetsFileHeader header{};
  if (!file || !ReadWhole(file.get(), &header, sizeof header) || header.SetCount < 0 || header.RecordSize <= 0) {
    return table;
  }
  const auto recordSize = static_cast<std::size_t>(header.RecordSize);
  const std::size_t taken = std::min(recordSize, sizeof(HardwareSetRecord));
  const int count = std::min<int>(header.SetCount, kHardwareSetSlots);
  for (int i = 0; i < count; ++i) {
    HardwareSetRecord& record = table.records[static_cast<std::size_t>(i)];
    record = HardwareSetRecord{};
    if (!ReadWhole(file.get(), &record, taken)) {
      record = HardwareSetRecord{};
      break;
    }
    TerminateTexts(record);
    table.count = i + 1;
    if (recordSize > taken && std::fseek(file.get(), static_cast<long>(recordSize - taken), SEEK_CUR) != 0) break;
  }
  return table;
}

FileResult WriteHardwareSets(const std::string& path, const HardwareSetTable& table) {
  const int count = std::clamp(table.count, 0, kHardwareSetSlots);
  const HardwareSetsFileHeader header{count, static_cast<std::int32_t>(sizeof(HardwareSetRecord))};
  std::vector<std::uint8_t> bytes(sizeof header + static_cast<std::size_t>(count) * sizeof(HardwareSetRecord));
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, table.records.data(), bytes.size() - sizeof header);
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool DeleteHardwareSet(HardwareSetTable& table, int index) {
  if (index < 0 || index >= table.count) return false;
  const auto first = table.records.begin() + index;
  std::move(first + 1, table.records.begin() + table.count, first);
  table.records[static_cast<std::size_t>(--table.count)] = HardwareSetRecord{};
  return true;
}

}  // namespace cvx
