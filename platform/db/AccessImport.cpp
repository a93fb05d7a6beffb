// Access files through libmdb: every user table is copied, row by row, with its column types. Numbers
// are read from the row bytes (libmdb's own texts of doubles lose a digit); texts and memos come back from
// libmdb as UTF-8; date/times become ISO texts; Yes/No becomes 1 or 0.

// glib first: mdbtools.h includes it inside its extern "C" block, where glib's C++ parts cannot stand.
#include <glib.h>
#include <mdbtools.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/db/DbImport.h"
#include "platform/db/DbTables.h"

namespace cvx {

namespace {

struct MdbCloser {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
struct GFreer {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreer>;

// libmdb writes a memo into a buffer of the bind size; longer memos get a buffer of their own size.
constexpr std::size_t kDefaultBindSize = MDB_BIND_SIZE;
constexpr std::size_t kLongestMemo = 64u << 20;
constexpr int kMemoLengthMask = 0x3FFFFFFF;
// The catalog is the table on page 2; an object's Id holds its first page in the low 24 bits.
constexpr unsigned long kCatalogTablePage = 2;
constexpr unsigned long kCatalogPageMask = 0x00FFFFFF;

const char* DeclaredType(int columnType) {
  switch (columnType) {
    case MDB_BOOL:
      return "BOOLEAN";
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
      return "INTEGER";
    case MDB_MONEY:
      return "CURRENCY";
    case MDB_FLOAT:
      return "FLOAT";
    case MDB_DOUBLE:
      return "DOUBLE";
    case MDB_DATETIME:
      return "DATETIME";
    case MDB_NUMERIC:
      return "DECIMAL";
    case MDB_BINARY:
    case MDB_OLE:
      return "BLOB";
    default:
      return "TEXT";
  }
}

bool IsVariableLength(int columnType) {
  return columnType == MDB_TEXT || columnType == MDB_MEMO || columnType == MDB_BINARY || columnType == MDB_OLE;
}

class AccessImporter {
 public:
  explicit AccessImporter(const std::string& path) : path_(path) {}

  DbStatus Run(sqlite3* db, std::vector<std::string>& tables) {
    mdb_.reset(mdb_open(path_.c_str(), MDB_NOFLAGS));
    if (!mdb_) return Error("", "libmdb cannot read it (not an Access file, or damaged)");
    if (auto status = ReadCatalogTables(); !status) return status;
    for (MdbCatalogEntry& entry : catalog_) {
      if (mdb_is_system_table(&entry)) continue;
      if (auto status = CopyTable(db, &entry); !status) return status;
      tables.emplace_back(entry.object_name);
    }
    return DbStatus::Success();
  }

 private:
  DbStatus Error(const std::string& where, const std::string& reason) const {
    return DbStatus::Failure("Cannot read Access file \"" + path_ + "\"" + where + ": " + reason);
  }

  static std::string InTable(const std::string& table) { return ", table \"" + table + "\""; }

  // The tables of the catalog (MSysObjects), in its order, read as libmdb's mdb_read_catalog reads them
  // but without the objects' property blobs: nothing here uses them, and libmdb parses a damaged blob
  // without end, allocating until memory runs out.
  DbStatus ReadCatalogTables() {
    MdbCatalogEntry objects{};
    objects.mdb = mdb_.get();
    objects.object_type = MDB_TABLE;
    objects.table_pg = kCatalogTablePage;
    std::snprintf(objects.object_name, sizeof objects.object_name, "%s", "MSysObjects");
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(&objects));
    if (!table || mdb_read_columns(table.get()) == nullptr) return Error("", "its catalog cannot be read");
    // libmdb writes each bound field's text into a buffer of the bind size.
    std::vector<char> id(kDefaultBindSize), name(kDefaultBindSize), type(kDefaultBindSize), flags(kDefaultBindSize);
    const bool bound = mdb_bind_column_by_name(table.get(), const_cast<char*>("Id"), id.data(), nullptr) > 0 &&
                       mdb_bind_column_by_name(table.get(), const_cast<char*>("Name"), name.data(), nullptr) > 0 &&
                       mdb_bind_column_by_name(table.get(), const_cast<char*>("Type"), type.data(), nullptr) > 0 &&
                       mdb_bind_column_by_name(table.get(), const_cast<char*>("Flags"), flags.data(), nullptr) > 0;
    if (!bound) return Error("", "its catalog lacks the object columns");
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
      if (std::atoi(type.data()) != MDB_TABLE) continue;
      MdbCatalogEntry& entry = catalog_.emplace_back();
      entry.mdb = mdb_.get();
      std::snprintf(entry.object_name, sizeof entry.object_name, "%s", name.data());
      entry.object_type = MDB_TABLE;
      entry.table_pg = static_cast<unsigned long>(std::atol(id.data())) & kCatalogPageMask;
      entry.flags = static_cast<int>(std::atol(flags.data()));
    }
    return DbStatus::Success();
  }

  DbStatus CopyTable(sqlite3* db, MdbCatalogEntry* entry) {
    const std::string name = entry->object_name;
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
    if (!table || mdb_read_columns(table.get()) == nullptr) return Error(InTable(name), "its columns cannot be read");
    std::vector<DbColumnSpec> columns;
    for (unsigned int i = 0; i < table->num_cols; ++i) {
      auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
      columns.push_back({column->name, DeclaredType(column->col_type)});
      // mdb_ole_read_full reads an OLE field's chunks through the column's bound buffer.
      if (column->col_type == MDB_OLE) {
        oleBuffers_.emplace_back(new char[kDefaultBindSize]);
        mdb_bind_column(table.get(), static_cast<int>(i) + 1, oleBuffers_.back().get(), nullptr);
      }
    }
    DbTableWriter writer;
    if (auto status = writer.Create(db, name, columns); !status) return Error(InTable(name), status.message);
    mdb_rewind_table(table.get());
    std::vector<DbValue> row(columns.size());
    unsigned int rows = 0;
    while (mdb_fetch_row(table.get())) {
      for (unsigned int i = 0; i < table->num_cols; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        std::string problem;
        row[i] = ReadField(table.get(), column, i, problem);
        if (!problem.empty()) {
          return Error(InTable(name) + ", row " + std::to_string(rows + 1) + ", field \"" + column->name + "\"",
                       problem);
        }
      }
      if (auto status = writer.Insert(row); !status) return Error(InTable(name), status.message);
      ++rows;
    }
    if (rows != table->num_rows) {
      return Error(InTable(name), std::to_string(rows) + " rows read where the table holds " +
                                      std::to_string(table->num_rows) + " (the file is damaged)");
    }
    return DbStatus::Success();
  }

  // Zero-length texts and nulls look alike after a fetch; the row's null mask tells them apart.
  bool IsNullInCurrentRow(MdbTableDef* table, unsigned int columnIndex) const {
    int start = 0;
    std::size_t size = 0;
    if (mdb_find_row(mdb_.get(), static_cast<int>(table->cur_row) - 1, &start, &size) != 0) return true;
    std::vector<MdbField> fields(table->num_cols);
    const int count = mdb_crack_row(table, start & 0x1FFF, size, fields.data());
    for (int i = 0; i < count; ++i) {
      if (fields[static_cast<std::size_t>(i)].colnum == static_cast<int>(columnIndex)) {
        return fields[static_cast<std::size_t>(i)].is_null != 0;
      }
    }
    return true;
  }

  DbValue ReadField(MdbTableDef* table, MdbColumn* column, unsigned int columnIndex, std::string& problem) const {
    // A Yes/No field lives in the null mask: libmdb leaves the length 0 for Yes.
    if (column->col_type == MDB_BOOL) return DbValue::Integer(column->cur_value_len == 0 ? 1 : 0);
    const int start = column->cur_value_start;
    const int length = column->cur_value_len;
    if (length == 0) {
      if (IsVariableLength(column->col_type) && !IsNullInCurrentRow(table, columnIndex)) {
        return column->col_type == MDB_TEXT || column->col_type == MDB_MEMO ? DbValue::Text("") : DbValue::Blob("");
      }
      return DbValue();
    }
    if (start < 0 || length < 0 || start + length > mdb_->fmt->pg_size) {
      problem = "the field lies outside its page";
      return DbValue();
    }
    unsigned char* page = mdb_->pg_buf;
    switch (column->col_type) {
      case MDB_BYTE:
        return DbValue::Integer(page[start]);
      case MDB_INT:
        return FixedField(length, 2, problem,
                          [&] { return DbValue::Integer(static_cast<std::int16_t>(mdb_get_int16(page, start))); });
      case MDB_LONGINT:
      case MDB_COMPLEX:
        return FixedField(length, 4, problem,
                          [&] { return DbValue::Integer(static_cast<std::int32_t>(mdb_get_int32(page, start))); });
      case MDB_FLOAT:
        return FixedField(length, 4, problem, [&] { return DbValue::Real(mdb_get_single(page, start)); });
      case MDB_DOUBLE:
        return FixedField(length, 8, problem, [&] { return DbValue::Real(mdb_get_double(page, start)); });
      case MDB_MONEY:
        return FixedField(length, 8, problem, [&] {
          std::int64_t tenThousandths = 0;
          std::memcpy(&tenThousandths, page + start, sizeof tenThousandths);
          return DbValue::Real(static_cast<double>(tenThousandths) / 10000.0);
        });
      case MDB_DATETIME:
        return FixedField(length, 8, problem, [&] {
          const auto text = FormatSerialDateTime(mdb_get_double(page, start));
          return text ? DbValue::Text(*text) : DbValue();
        });
      case MDB_TEXT:
      case MDB_REPID:
        return DbValue::Text(ConvertedText(column->col_type, start, length));
      case MDB_MEMO:
        return ReadMemo(start, length, problem);
      case MDB_NUMERIC:
        return ReadNumeric(column, start);
      case MDB_BINARY:
        return DbValue::Blob(
            std::string(reinterpret_cast<const char*>(page + start), static_cast<std::size_t>(length)));
      case MDB_OLE:
        return ReadOle(column);
      default:
        return DbValue();
    }
  }

  template <typename Read>
  static DbValue FixedField(int length, int needed, std::string& problem, Read read) {
    if (length < needed) {
      problem = "the field is shorter than its type";
      return DbValue();
    }
    return read();
  }

  std::string ConvertedText(int columnType, int start, int length) const {
    GText text(mdb_col_to_string(mdb_.get(), mdb_->pg_buf, start, columnType, length));
    return text ? std::string(text.get()) : std::string();
  }

  DbValue ReadMemo(int start, int length, std::string& problem) const {
    if (length < MDB_MEMO_OVERHEAD) return DbValue::Text("");
    const auto stored = static_cast<std::size_t>(mdb_get_int32(mdb_->pg_buf, start) & kMemoLengthMask);
    if (stored > kLongestMemo) {
      problem = "the memo is longer than " + std::to_string(kLongestMemo) + " bytes";
      return DbValue();
    }
    // UTF-8 takes at most twice the stored bytes (compressed Latin-1 or UTF-16 characters).
    const std::size_t needed = 2 * stored + 16;
    if (needed > kDefaultBindSize) mdb_set_bind_size(mdb_.get(), needed);
    std::string text = ConvertedText(MDB_MEMO, start, length);
    mdb_set_bind_size(mdb_.get(), kDefaultBindSize);
    return DbValue::Text(std::move(text));
  }

  DbValue ReadNumeric(MdbColumn* column, int start) const {
    GText text(mdb_numeric_to_string(mdb_.get(), start, column->col_scale, column->col_prec));
    if (!text) return DbValue();
    if (const auto number = ParseDecimal(text.get())) return DbValue::Real(*number);
    return DbValue::Text(text.get());
  }

  DbValue ReadOle(MdbColumn* column) const {
    std::size_t size = 0;
    void* data = mdb_ole_read_full(mdb_.get(), column, &size);
    DbValue value = DbValue::Blob(std::string(static_cast<const char*>(data), size));
    std::free(data);
    return value;
  }

  const std::string& path_;
  std::unique_ptr<MdbHandle, MdbCloser> mdb_;
  // The catalog's tables; each table read from one keeps pointing at its entry.
  std::vector<MdbCatalogEntry> catalog_;
  std::vector<std::unique_ptr<char[]>> oleBuffers_;
};

}  // namespace

DbStatus ImportAccessFile(const std::string& path, sqlite3* db, std::vector<std::string>& tables) {
  return AccessImporter(path).Run(db, tables);
}

}  // namespace cvx
