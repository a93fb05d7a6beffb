// .xlsx workbooks: the zip package through minizip, its XML parts through pugixml. Parts are found through
// the package relationships (writers differ in ids, absolute or relative targets, inline or shared
// strings); dates are told by the cell's number format.

#include <unzip.h>

#include <algorithm>
#include <memory>
#include <pugixml.hpp>
#include <unordered_map>

#include "platform/RegularFile.h"
#include "platform/db/DbText.h"
#include "platform/db/Workbook.h"

namespace cvx {

namespace {

// No part of a real workbook comes near this; a larger one is refused rather than inflated.
constexpr std::size_t kLargestPart = 256u << 20;

// minizip opens the package by its name itself: through the regular-file open, so that a FIFO or a
// device put in place of the workbook cannot hang it.
voidpf ZCALLBACK OpenRegularPackage(voidpf, const void* name, int) {
  // The error stays here: minizip sees just a null stream, so Open reports a file that could not
  // be opened with the same message as one that is no zip.
  int error = 0;
  return OpenRegularFileStream(static_cast<const char*>(name), error, kLargestWorkbookFile);
}

// unzClose also closes the stream, and unique_ptr skips the call when the package never opened.
struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

// One open zip with minizip's single current-file cursor, so parts are read one after another,
// each closed before the next is located. Open comes first; Error puts the path in front of the
// reader's own messages too.
class Package {
 public:
  DbStatus Open(const std::string& path) {
    // Stored before anything can fail, because Error puts it into the message.
    path_ = path;
    zlib_filefunc64_def files;
    // Fills in the stdio callbacks first, so that replacing the open call below is not
    // overwritten. The others then read, seek and close what it returns, which is why that must be
    // a stdio stream.
    fill_fopen64_filefunc(&files);
    files.zopen64_file = &OpenRegularPackage;
    zip_.reset(unzOpen2_64(path.c_str(), &files));
    if (!zip_) return Error("it is not a zip package (or it is damaged)");
    return DbStatus::Success();
  }

  // The part's bytes; found false (and success) when the package has no such part.
  DbStatus Read(const std::string& name, std::string& data, bool& found) {
    found = false;
    data.clear();
    // The 2 makes minizip ignore case, so a relationship to "xl/SharedStrings.xml" finds
    // "xl/sharedStrings.xml".
    if (unzLocateFile(zip_.get(), name.c_str(), 2) != UNZ_OK) return DbStatus::Success();
    found = true;
    if (unzOpenCurrentFile(zip_.get()) != UNZ_OK) return Error("part " + name + " cannot be read");
    char chunk[65536];
    int got;
    // The loop ends on 0 at the end of the part or on a negative error; got is looked at again
    // after the close to tell the two apart.
    while ((got = unzReadCurrentFile(zip_.get(), chunk, sizeof chunk)) > 0) {
      // Counts the bytes as they inflate rather than the size the zip states, and before the
      // append, so data never grows past the limit. A part of exactly 268435456 bytes still
      // passes.
      if (data.size() + static_cast<std::size_t>(got) > kLargestPart) {
        unzCloseCurrentFile(zip_.get());
        return Error("part " + name + " is larger than " + std::to_string(kLargestPart) + " bytes");
      }
      data.append(chunk, static_cast<std::size_t>(got));
    }
    // minizip compares the checksum when a fully read part is closed, so this result matters as
    // much as the reads.
    const int closed = unzCloseCurrentFile(zip_.get());
    if (got < 0 || closed != UNZ_OK) return Error("part " + name + " is damaged");
    return DbStatus::Success();
  }

  // An absent part is a success with found false and an empty document; the caller decides whether
  // that is an error.
  DbStatus ReadXml(const std::string& name, pugi::xml_document& document, bool& found) {
    std::string data;
    if (auto status = Read(name, data, found); !status || !found) return status;
    // parse_ws_pcdata keeps text made of blanks alone, which the default drops: without it a cell
    // text of one space would come out empty. load_buffer copies the bytes, so data may go when
    // this returns.
    const pugi::xml_parse_result parsed =
        document.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) return Error("part " + name + " is not well-formed XML: " + parsed.description());
    return DbStatus::Success();
  }

  DbStatus Error(const std::string& reason) const {
    return DbStatus::Failure("Cannot read workbook \"" + path_ + "\": " + reason);
  }

 private:
  std::string path_;
  std::unique_ptr<void, ZipCloser> zip_;
};

// "x:row" and "row" both give "row", so a writer may bind the spreadsheet namespace to a prefix or
// not. The view points into the caller's characters.
std::string_view LocalName(const char* name) {
  const std::string_view full(name);
  const std::size_t colon = full.find(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// The first match, or a null node. pugixml answers a null node's children and text as empty, so
// calls can be nested without a check at each level.
pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child : node.children()) {
    if (LocalName(child.name()) == name) return child;
  }
  return {};
}

// Visits direct children in document order and cannot be stopped early; a visitor that has failed
// returns at once for the remaining ones.
template <typename Visit>
void ForEachChild(pugi::xml_node node, std::string_view name, Visit visit) {
  for (pugi::xml_node child : node.children()) {
    if (LocalName(child.name()) == name) visit(child);
  }
}

// The attribute "name", or (for prefixed = true) the attribute of that local name in another namespace.
const char* Attribute(pugi::xml_node node, std::string_view name, bool prefixed = false) {
  for (pugi::xml_attribute attribute : node.attributes()) {
    const std::string_view full(attribute.name());
    const bool hasPrefix = full.find(':') != std::string_view::npos;
    // With prefixed set, "r:id" answers to "id" and a plain "id" does not; without it, the other
    // way round.
    if (hasPrefix == prefixed && LocalName(attribute.name()) == name) return attribute.value();
  }
  return nullptr;
}

// Meant for relationship types, whose URIs begin differently in Transitional and Strict packages
// but end alike. The slash at the start of the suffixes passed in makes the whole last segment
// match.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A part name from a relationship target: absolute ("/xl/...") or relative to the source part's folder.
std::string ResolvePart(const std::string& folder, std::string_view target) {
  // folder is empty or ends in a slash. From "xl/", "worksheets/sheet1.xml" becomes
  // "xl/worksheets/sheet1.xml", "../styles.xml" becomes "styles.xml", and "/xl/styles.xml" ignores
  // the folder.
  std::string joined =
      !target.empty() && target.front() == '/' ? std::string(target.substr(1)) : folder + std::string(target);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string segment = joined.substr(start, end - start);
    if (segment == "..") {
      // A ".." with nothing left to leave is dropped, so the name stays inside the package.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string resolved;
  // No leading slash: zip entries are named without one.
  for (const std::string& segment : segments) resolved += (resolved.empty() ? "" : "/") + segment;
  return resolved;
}

// Keeps the slash, as ResolvePart simply appends the target: "xl/workbook.xml" gives "xl/", and a
// part at the root gives "".
std::string FolderOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name gives "_rels/.rels", the
// relationships of the package itself.
std::string RelationshipsPartOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

struct Relationship {
  std::string type;
  std::string part;
};

// Relationship id -> (type, resolved part) of one source part.
DbStatus ReadRelationships(Package& package, const std::string& sourcePart,
                           std::unordered_map<std::string, Relationship>& relationships) {
  pugi::xml_document document;
  bool found = false;
  // A source without a relationships part is no error: the document stays empty and nothing is
  // added to the map.
  if (auto status = package.ReadXml(RelationshipsPartOf(sourcePart), document, found); !status) return status;
  const std::string folder = FolderOf(sourcePart);
  ForEachChild(Child(document, "Relationships"), "Relationship", [&](pugi::xml_node relationship) {
    const char* id = Attribute(relationship, "Id");
    const char* type = Attribute(relationship, "Type");
    const char* target = Attribute(relationship, "Target");
    const char* mode = Attribute(relationship, "TargetMode");
    // An external target is no part of the package. A sheet that points to an entry skipped here
    // is refused later, when Run does not find its id.
    if (id == nullptr || type == nullptr || target == nullptr ||
        (mode != nullptr && std::string_view(mode) == "External")) {
      return;
    }
    relationships[id] = {type, ResolvePart(folder, target)};
  });
  return DbStatus::Success();
}

// OOXML writes characters that XML cannot hold as "_xHHHH_".
std::string DecodeEscapes(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // An escape takes seven characters, from the underscore at pos to the one at pos + 6, so the
    // length is checked before those positions are read.
    if (text[pos] == '_' && pos + 7 <= text.size() && text[pos + 1] == 'x' && text[pos + 6] == '_') {
      const std::string hex(text.substr(pos + 2, 4));
      // std::stoul would throw on text that is no number and would accept a sign or leading
      // blanks, so all four characters must be hex digits first.
      if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(std::stoul(hex, nullptr, 16))));
        // Goes on behind the escape, so its result is not decoded again: "_x005F_x0041_" yields an
        // underscore and then the plain "x0041_", that is the literal text "_x0041_".
        pos += 7;
        continue;
      }
    }
    out += text[pos++];
  }
  return out;
}

// The text of a shared string or an inline string: its <t>, or the <t> of each run (phonetic runs left out).
std::string StringItemText(pugi::xml_node item) {
  std::string text;
  for (pugi::xml_node child : item.children()) {
    const std::string_view name = LocalName(child.name());
    if (name == "t") {
      text += child.child_value();
    } else if (name == "r") {
      text += Child(child, "t").child_value();
    }
  }
  return DecodeEscapes(text);
}

// Reads one workbook per object, since the string and style tables only grow. Both references must
// outlive it. After a failure the workbook keeps the sheets finished before it.
class XlsxReader {
 public:
  XlsxReader(const std::string& path, Workbook& workbook) : path_(path), workbook_(workbook) {}

  DbStatus Run() {
    if (auto status = package_.Open(path_); !status) return status;
    // Used when the package relationships name no main document.
    std::string workbookPart = "xl/workbook.xml";
    std::unordered_map<std::string, Relationship> packageRelationships;
    if (auto status = ReadRelationships(package_, "", packageRelationships); !status) return status;
    for (const auto& [id, relationship] : packageRelationships) {
      if (EndsWith(relationship.type, "/officeDocument")) workbookPart = relationship.part;
    }
    pugi::xml_document document;
    bool found = false;
    if (auto status = package_.ReadXml(workbookPart, document, found); !status) return status;
    if (!found) return package_.Error("it holds no workbook part");
    std::unordered_map<std::string, Relationship> relationships;
    if (auto status = ReadRelationships(package_, workbookPart, relationships); !status) return status;
    // Strings, styles and the date system must all be known before the first sheet, because
    // ReadCell turns indexes and serial numbers into values at once.
    if (auto status = ReadSharedStrings(relationships); !status) return status;
    if (auto status = ReadStyles(relationships); !status) return status;
    const pugi::xml_node root = Child(document, "workbook");
    // Says whether date serials count from 1904 instead of 1900. XML booleans may be written
    // either way, and a missing attribute leaves the 1900 system.
    if (const char* date1904 = Attribute(Child(root, "workbookPr"), "date1904")) {
      date1904_ = std::string_view(date1904) == "1" || std::string_view(date1904) == "true";
    }
    DbStatus status;
    ForEachChild(Child(root, "sheets"), "sheet", [&](pugi::xml_node sheet) {
      // The first failure sticks: later sheets are passed over and its message is returned.
      if (!status) return;
      const char* name = Attribute(sheet, "name");
      // The link to the part is the prefixed id, usually "r:id"; the sheet's own "sheetId" is a
      // different number.
      const char* id = Attribute(sheet, "id", true);
      const auto relationship = id != nullptr ? relationships.find(id) : relationships.end();
      if (name == nullptr || relationship == relationships.end()) {
        status = package_.Error("a sheet has no name or no part");
        return;
      }
      status = ReadSheet(name, relationship->second.part);
    });
    return status;
  }

 private:
  // The pointer leads into the caller's map and is null when no type matches.
  const Relationship* FindByType(const std::unordered_map<std::string, Relationship>& relationships,
                                 std::string_view type) const {
    for (const auto& [id, relationship] : relationships) {
      if (EndsWith(relationship.type, type)) return &relationship;
    }
    return nullptr;
  }

  DbStatus ReadSharedStrings(const std::unordered_map<std::string, Relationship>& relationships) {
    const Relationship* part = FindByType(relationships, "/sharedStrings");
    // A workbook may do without shared strings. The table is then empty, and a cell that names one
    // is refused in ReadCell.
    if (part == nullptr) return DbStatus::Success();
    pugi::xml_document document;
    bool found = false;
    if (auto status = package_.ReadXml(part->part, document, found); !status) return status;
    // Cells name a string by its position, so an item without text still takes its place.
    ForEachChild(Child(document, "sst"), "si",
                 [&](pugi::xml_node item) { sharedStrings_.push_back(StringItemText(item)); });
    return DbStatus::Success();
  }

  DbStatus ReadStyles(const std::unordered_map<std::string, Relationship>& relationships) {
    const Relationship* part = FindByType(relationships, "/styles");
    if (part == nullptr) return DbStatus::Success();
    pugi::xml_document document;
    bool found = false;
    if (auto status = package_.ReadXml(part->part, document, found); !status) return status;
    const pugi::xml_node styleSheet = Child(document, "styleSheet");
    // Format id to whether its code shows a date, for the formats the workbook defines itself. It
    // must be complete before the cellXfs below are judged.
    std::unordered_map<int, bool> customIsDate;
    ForEachChild(Child(styleSheet, "numFmts"), "numFmt", [&](pugi::xml_node format) {
      const char* code = Attribute(format, "formatCode");
      customIsDate[format.attribute("numFmtId").as_int(-1)] = code != nullptr && IsDateFormatCode(code);
    });
    ForEachChild(Child(styleSheet, "cellXfs"), "xf", [&](pugi::xml_node xf) {
      const int id = xf.attribute("numFmtId").as_int(0);
      const auto custom = customIsDate.find(id);
      // The workbook's own definition of an id goes before the built-in meaning. Every xf adds an
      // entry, because a cell's "s" is the position in this list: the third xf answers for s="2".
      dateStyles_.push_back(custom != customIsDate.end() ? custom->second : IsBuiltInDateFormat(id));
    });
    return DbStatus::Success();
  }

  // A cell without "s" has style 0. A style outside the table counts as no date, so the number
  // stays a number.
  bool IsDateStyle(pugi::xml_node cell) const {
    const int style = cell.attribute("s").as_int(0);
    return style >= 0 && static_cast<std::size_t>(style) < dateStyles_.size() &&
           dateStyles_[static_cast<std::size_t>(style)];
  }

  // The sheet is built aside and joins the workbook only when all its cells were read, so a failed
  // sheet leaves no half-filled entry.
  DbStatus ReadSheet(const std::string& name, const std::string& part) {
    pugi::xml_document document;
    bool found = false;
    if (auto status = package_.ReadXml(part, document, found); !status) return status;
    if (!found) return package_.Error("sheet \"" + name + "\" has no part " + part);
    WorkbookSheet sheet(name);
    int rowNumber = 0;
    DbStatus status;
    ForEachChild(Child(Child(document, "worksheet"), "sheetData"), "row", [&](pugi::xml_node row) {
      if (!status) return;
      // A row after the last one a sheet can hold stays past it, however far past the one before was.
      rowNumber = row.attribute("r").as_int(std::min(rowNumber, kWorkbookMaxRows) + 1);
      // Cells may leave out their reference and then follow the previous one: after "C5" the next
      // such cell is in column 4. Each row starts again before column 1.
      int columnNumber = 0;
      ForEachChild(row, "c", [&](pugi::xml_node cell) {
        if (!status) return;
        int cellRow = rowNumber;
        int cellColumn = columnNumber + 1;
        const char* reference = Attribute(cell, "r");
        // A reference overrides both counted positions. The lower bound on the row catches a row
        // numbered 0 or less whose cells carry no reference.
        if ((reference != nullptr && !ParseCellReference(reference, cellRow, cellColumn)) || cellRow < 1 ||
            cellRow > kWorkbookMaxRows || cellColumn > kWorkbookMaxColumns) {
          status = package_.Error("sheet \"" + name + "\" has a cell outside the sheet (" +
                                  (reference != nullptr ? reference : "no reference") + ")");
          return;
        }
        columnNumber = cellColumn;
        // Asked before the value is made, so a sheet with too many cells stops before more text is
        // copied.
        if (!workbook_.CountCell()) {
          status = package_.Error("sheet \"" + name + "\" " + TooManyCellsText());
          return;
        }
        WorkbookCell value;
        status = ReadCell(name, cell, value);
        if (status) sheet.SetCell(cellRow, cellColumn, std::move(value));
      });
    });
    if (!status) return status;
    workbook_.Sheets().push_back(std::move(sheet));
    return DbStatus::Success();
  }

  // A missing type means "n". A type without a branch here, such as "e" for an error, and a number
  // cell without a value succeed with the value left unset; a formula is kept in either case.
  DbStatus ReadCell(const std::string& sheetName, pugi::xml_node cell, WorkbookCell& out) const {
    const std::string_view type = cell.attribute("t").as_string("n");
    const std::string_view value = Child(cell, "v").child_value();
    // The file stores formulas without the equals sign. Cells that merely share another cell's
    // formula have an empty element here and get no formula.
    if (const std::string_view formula = Child(cell, "f").child_value(); !formula.empty()) {
      out.formula = std::string(formula);
      out.formula.insert(out.formula.begin(), '=');
    }
    if (type == "s") {
      // An empty value becomes -1 and is refused, not taken for string 0. A number too large for
      // long is clamped by strtol and fails the range check.
      const long index = value.empty() ? -1 : std::strtol(std::string(value).c_str(), nullptr, 10);
      if (index < 0 || static_cast<std::size_t>(index) >= sharedStrings_.size()) {
        return package_.Error("sheet \"" + sheetName + "\" names shared string " + std::string(value) + " of " +
                              std::to_string(sharedStrings_.size()));
      }
      out.value = DbValue::Text(sharedStrings_[static_cast<std::size_t>(index)]);
    } else if (type == "inlineStr") {
      out.value = DbValue::Text(StringItemText(Child(cell, "is")));
    } else if (type == "str") {
      if (!value.empty()) out.value = DbValue::Text(DecodeEscapes(value));
    } else if (type == "b") {
      if (!value.empty()) out.value = DbValue::Integer(value == "1" || value == "true" ? 1 : 0);
    } else if (type == "d") {
      out.value = IsoDateCell(value);
    } else if (type == "n" && !value.empty()) {
      const auto number = ParseDecimal(value);
      if (!number)
        return package_.Error("sheet \"" + sheetName + "\" has a number cell holding \"" + std::string(value) + "\"");
      // A date is stored as a plain serial number; nothing but the cell's style tells it from
      // other numbers.
      out.value = IsDateStyle(cell) ? CellDate(*number, date1904_) : CellNumber(*number);
    }
    return DbStatus::Success();
  }

  // "2026-03-15T12:00:00" (an ISO cell) in the layer's date form.
  static DbValue IsoDateCell(std::string_view value) {
    if (value.empty()) return DbValue();
    // Nineteen characters reach to the seconds, so "2026-03-15T12:00:00.000Z" becomes "2026-03-15
    // 12:00:00" without fraction and zone.
    std::string text(value.substr(0, 19));
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    // Midnight is taken as a date without a time: "2026-03-15T00:00:00" becomes "2026-03-15".
    if (text.size() == 19 && text.compare(10, 9, " 00:00:00") == 0) text.resize(10);
    return DbValue::Text(text);
  }

  const std::string& path_;
  Workbook& workbook_;
  Package package_;
  std::vector<std::string> sharedStrings_;
  std::vector<bool> dateStyles_;
  bool date1904_ = false;
};

}  // namespace

// A new reader for each call, so no strings or styles carry over from another workbook.
DbStatus ReadXlsxWorkbook(const std::string& path, Workbook& workbook) { return XlsxReader(path, workbook).Run(); }

}  // namespace cvx
