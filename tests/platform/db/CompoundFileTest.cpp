// Compound files built here (the .xls container): streams read from the file's sectors and from the mini
// stream, small workbooks opened whole, and files whose header, FAT, directory or chains are damaged,
// each refused with the reason.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/CompoundFile.h"
#include "platform/db/Workbook.h"
#include "tests/platform/db/XlsBuilder.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using testing::CompoundFileImage;
using testing::CompoundStream;
using testing::Fields;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// Sectors 0 FAT, 1 directory, 2 MiniFAT; "Small" in mini sectors 0-1 and "Edge" in 2-65 of the mini
// stream (sectors 3-11); "Workbook" in sectors 12-21. Entries 0 root, 1 Workbook, 2 Small, 3 Edge.
const std::vector<CompoundStream>& Streams() {
  static const std::vector<CompoundStream> streams = {
      {u"Workbook", Pattern(5000, 1)}, {u"Small", Pattern(100, 2)}, {u"Edge", Pattern(4095, 3)}};
  return streams;
}
constexpr const char* kNames[] = {"Workbook", "Small", "Edge"};

// Opens the file and reads every stream; the first failure.
DbStatus ReadEveryStream(std::span<const std::uint8_t> bytes,
                         std::vector<std::vector<std::uint8_t>>* streams = nullptr) {
  CompoundFile file;
  if (auto status = file.Open(bytes); !status) return status;
  for (const char* name : kNames) {
    const auto entry = file.FindStream(name);
    if (!entry) return DbStatus::Failure(std::string("no stream ") + name);
    std::vector<std::uint8_t> stream;
    if (auto status = file.ReadStream(*entry, stream); !status) return status;
    if (streams != nullptr) streams->push_back(std::move(stream));
  }
  return DbStatus::Success();
}

TEST(CompoundFileTest, StreamsAreReadFromTheirSectorsAndFromTheMiniStream) {
  CompoundFileImage image(Streams());
  std::vector<std::vector<std::uint8_t>> streams;
  const DbStatus status = ReadEveryStream(image.Bytes(), &streams);
  ASSERT_TRUE(status.ok) << status.message;
  for (std::size_t i = 0; i < Streams().size(); ++i) EXPECT_EQ(streams[i], Streams()[i].bytes) << kNames[i];
  CompoundFile file;
  ASSERT_TRUE(file.Open(image.Bytes()).ok);
  EXPECT_EQ(file.FindStream("WORKBOOK"), file.FindStream("Workbook"));
  EXPECT_FALSE(file.FindStream("Root Entry"));  // a storage, not a stream
  EXPECT_FALSE(file.FindStream("Other"));
}

struct Damage {
  const char* name;
  std::function<void(CompoundFileImage&)> spoil;
  const char* message;  // a part of the expected message
};

TEST(CompoundFileTest, DamagedFilesAreRefusedWithTheirReason) {
  constexpr std::size_t kFat = CompoundFileImage::kFatOffset;
  const auto entry = [](int index, std::size_t field) { return CompoundFileImage::EntryOffset(index) + field; };
  const std::vector<Damage> cases = {
      {"sector size", [](auto& f) { f.Put32(30, 10 | 6 << 16); }, "header is damaged (it states a layout"},
      {"FAT sector outside the file", [](auto& f) { f.Put32(76, 500); }, "FAT is damaged (a FAT sector lies outside"},
      {"directory outside the file", [](auto& f) { f.Put32(48, 300); },
       "directory is damaged (its sector chain leaves the file)"},
      {"directory chain loops", [&](auto& f) { f.Put32(kFat + 4 * 1, 1); },
       "directory is damaged (its sector chain loops)"},
      {"no root entry", [&](auto& f) { f.Put32(entry(0, 64), 22 | 2 << 16 | 1 << 24); }, "it has no root entry"},
      {"stream larger than the file", [&](auto& f) { f.Put32(entry(1, 120), 1 << 20); },
       "stream \"Workbook\" is damaged (its size of 1048576 bytes is more than the file holds)"},
      {"stream chain ends early", [&](auto& f) { f.Put32(kFat + 4 * 12, CompoundFileImage::kEndOfChain); },
       "stream \"Workbook\" is damaged (its sector chain ends before its size)"},
      {"stream chain loops", [&](auto& f) { f.Put32(kFat + 4 * 13, 12); },
       "stream \"Workbook\" is damaged (its sector chain loops)"},
      {"mini chain outside the mini stream", [](auto& f) { f.Put32(CompoundFileImage::kMiniFatOffset, 500); },
       "stream \"Small\" is damaged (its sector chain leaves the file)"},
      {"mini stream larger than the file", [&](auto& f) { f.Put32(entry(0, 120), 1 << 20); },
       "mini stream is damaged (its size"},
      {"MiniFAT outside the file", [](auto& f) { f.Put32(60, 400); }, "MiniFAT is damaged (its sector chain leaves"},
  };
  for (const Damage& damage : cases) {
    CompoundFileImage image(Streams());
    damage.spoil(image);
    const DbStatus status = ReadEveryStream(image.Bytes());
    EXPECT_FALSE(status.ok) << damage.name;
    EXPECT_NE(status.message.find(damage.message), std::string::npos) << damage.name << ": " << status.message;
  }
}

// Links to entries the directory does not hold, or back to one already reached, lead nowhere; the
// streams the other links reach are still read.
TEST(CompoundFileTest, DirectoryLinksThatLeadNowhereAreLeftAside) {
  const auto right = [](int entry) { return CompoundFileImage::EntryOffset(entry) + 72; };
  CompoundFileImage looped(Streams());
  looped.Put32(right(3), 1);
  const DbStatus status = ReadEveryStream(looped.Bytes());
  EXPECT_TRUE(status.ok) << status.message;
  CompoundFileImage dangling(Streams());
  dangling.Put32(right(2), 9);  // in place of "Edge", entry 3
  CompoundFile file;
  ASSERT_TRUE(file.Open(dangling.Bytes()).ok);
  EXPECT_TRUE(file.FindStream("Workbook") && file.FindStream("Small"));
  EXPECT_FALSE(file.FindStream("Edge"));
}

// A workbook smaller than the mini stream's cutoff, as a writer of small workbooks keeps it, and
// containers without a workbook of the version read.
TEST(CompoundFileTest, SmallWorkbooksAreReadFromTheMiniStream) {
  const std::vector<std::uint8_t> workbook =
      testing::BiffWorkbookStream({}, {{"Tiny", {{0x0203, Fields().U16(0).U16(0).U16(0).F64(42)}}}}).Bytes();
  struct Case {
    std::u16string stream;
    const char* message;  // empty when the workbook is read
  };
  testing::TempBaseFolder folder;
  for (const Case& c : {Case{u"Workbook", ""}, Case{u"Book", "it is an Excel 5.0/95 workbook or older"},
                        Case{u"Other", "it holds no workbook stream"}}) {
    CompoundFileImage image({{c.stream, workbook}});
    const std::string path = folder.Root() + "/small.xls";
    testing::WriteFileBytes(path, image.Bytes().data(), image.Bytes().size());
    Workbook opened;
    const DbStatus status = opened.Open(path);
    if (*c.message == '\0') {
      ASSERT_TRUE(status.ok) << status.message;
      ASSERT_EQ(opened.SheetCount(), 1);
      EXPECT_EQ(opened.Sheet(0).Name(), "Tiny");
      EXPECT_EQ(opened.Sheet(0).CellText(1, 1), "42");
    } else {
      EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
    }
  }
}

}  // namespace
}  // namespace cvx
