/*
 * Runs the Consume-All generator and the fixture tools for the tests, and hands back what they
 * produced. A run collects the generator's result, boxes and progress in one struct, then reads
 * the registry back from disk, so tests compare the bytes that were written. The helpers for
 * bytes, pairs and tables work on such a buffer, while the hash, description, registry and frame
 * helpers start a child process and pass data through files in the caller's folder. A tool that
 * fails is recorded as a test failure and the helper returns an empty value, so the test goes on
 * unless it checks for that.
 */
#include "tests/dbtools/ConsumeAllFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

namespace {

// Appends to a vector it only refers to, so the vector must outlive the run.
class RecordedProgress final : public ConsumeAllProgress {
 public:
  explicit RecordedProgress(std::vector<int>& positions) : positions_(positions) {}
  void Position(int position) override { positions_.push_back(position); }

 private:
  std::vector<int>& positions_;
};

bool RunTool(const std::vector<std::string>& argv, const std::string& outputPath = "") {
  ChildProcess tool(argv, outputPath);
  int status = -1;
  // The order matters: the exit is awaited only for a started tool, and WEXITSTATUS means
  // something only when WIFEXITED holds. A tool ended by a signal therefore counts as failed, as
  // does one for which the 120-second wait does not succeed.
  const bool ok = tool.Started() && tool.WaitExit(std::chrono::seconds(120), &status) && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  if (!ok) ADD_FAILURE() << "failed: " << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " "
                         << (argv.size() > 2 ? argv[2] : "");
  return ok;
}

std::vector<std::string> Builder(std::initializer_list<std::string> arguments) {
  std::vector<std::string> argv = {kPython, SourcePath("tools/fixtures/registry_builder.py")};
  argv.insert(argv.end(), arguments);
  return argv;
}

}  // namespace

ConsumeAllRun RunConsumeAll(const std::string& databasePath, std::int32_t configurationId,
                            const std::string& registryPath, std::uint16_t bus2Base,
                            std::uint16_t otherBusDisplacement) {
  ConsumeAllRun run;
  RecordedProgress progress(run.positions);
  TGenConsumeAllForm1 generator;
  run.result = generator.GenerateConsumeAllRegistry(databasePath, configurationId, &progress, registryPath, bus2Base,
                                                    otherBusDisplacement);
  run.messages = generator.Messages();
  // Only a regular file is read back: a FIFO or a folder given as the registry stays as it was.
  if (std::filesystem::is_regular_file(registryPath)) run.bytes = ReadFileBytes(registryPath);
  return run;
}

PddTableDirectory RegistryTables(const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(CheckRegistryImage(bytes), 0);
  return MakePddTableDirectory(bytes);
}

RegistryHeader HeaderOf(const std::vector<std::uint8_t>& bytes) {
  RegistryHeader header{};
  // A buffer shorter than the header gives an all-zero header. The copy avoids reading a struct
  // through a byte pointer that may not be aligned for it.
  if (bytes.size() >= sizeof(header)) std::memcpy(&header, bytes.data(), sizeof(header));
  return header;
}

std::vector<TableDefinitionRecord> TableDefinitionsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<TableDefinitionRecord> pairs(kRegistryTableDefinitions);
  // The pairs start one 4-byte word after the header. When the buffer is too short the result
  // still has its full count of records, all value-initialized.
  const std::size_t offset = kRegistryHeaderBytes + 4;
  if (bytes.size() >= offset + pairs.size() * sizeof(TableDefinitionRecord)) {
    std::memcpy(pairs.data(), bytes.data() + offset, pairs.size() * sizeof(TableDefinitionRecord));
  }
  return pairs;
}

std::string Sha256Of(const std::string& path) {
  const std::string out = path + ".sha256";
  if (!RunTool({"sha256sum", path}, out)) return "";
  // sha256sum prints 64 hexadecimal digits and then the file name, so only the digits are kept.
  return ReadFileText(out).substr(0, 64);
}

std::string DescribeRegistry(const std::string& registryPath, const std::string& folder) {
  const std::string out = folder + "/description.json";
  if (!RunTool(Builder({"describe", registryPath}), out)) return "";
  return ReadFileText(out);
}

std::vector<std::uint8_t> BuildRegistry(const std::string& descriptionJson, const std::string& folder) {
  const std::string description = folder + "/rebuilt.json";
  const std::string out = folder + "/rebuilt.le_reg";
  // The description must be on disk before the tool starts. The file names are fixed, so a second
  // call with the same folder overwrites the first one's files.
  WriteFileText(description, descriptionJson);
  if (!RunTool(Builder({"registry", description, out}))) return {};
  return ReadFileBytes(out);
}

std::vector<std::uint8_t> BuildFrames(const std::string& jobJson, const std::string& folder) {
  const std::string job = folder + "/job.json";
  const std::string out = folder + "/built";
  WriteFileText(job, jobJson);
  if (!RunTool(Builder({"build", job, out}))) return {};
  return ReadFileBytes(out + "/frames.bin");
}

}  // namespace cvx::testing
