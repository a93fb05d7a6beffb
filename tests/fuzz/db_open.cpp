// Fuzz target: a data-access file (Access database, .xls or .xlsx workbook, SQLite database) opened as the
// data-source windows open one, then every table it lists read back row by row. Input: the file; it is
// written under the extension its first bytes call for, as an operator's file would carry it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

const char* ExtensionFor(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (StartsWith(bytes, 0, "SQLite format 3\0"sv)) return ".db";
  if (StartsWith(bytes, 4, "Standard Jet DB"sv)) return ".mdb";
  if (StartsWith(bytes, 4, "Standard ACE DB"sv)) return ".accdb";
  if (StartsWith(bytes, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return ".xls";
  if (StartsWith(bytes, 0, "PK\x03\x04"sv)) return ".xlsx";
  return ".bin";
}

void ReadEveryTable(const DbConnection& connection) {
  for (const std::string& table : connection.TableNames()) {
    Require(connection.HasTable(table), "a listed table is known by its name");
    DbQuery query(connection);
    const DbStatus opened = query.Open("SELECT * FROM " + QuoteIdentifier(table));
    Require(opened.ok, "every listed table can be read");
    for (; !query.Eof(); query.Next()) {
      for (int field = 0; field < query.FieldCount(); ++field) {
        if (const DbValue* value = query.FieldAt(field)) value->AsText();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder folder("db_open_fuzz");
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string path = folder.File(std::string("input") + ExtensionFor(bytes));
  fuzz::WriteScratchFile(path, bytes);
  DbConnection connection;
  const DbStatus status = connection.Open(path);
  if (status) {
    ReadEveryTable(connection);
  } else {
    Require(!status.message.empty() && !connection.IsOpen(), "a refused file says why and leaves nothing open");
  }
  std::remove(path.c_str());
  return 0;
}
