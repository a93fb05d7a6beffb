// What the benchmarks that run the program's engine share: a base folder of their own for the run, and
// the fixture builder (tools/fixtures/registry_builder.py) that makes their registries.
#pragma once

#include <string>
#include <vector>

namespace cvx::bench {

// A temporary folder that CORVEXANTH_HOME names, with the folder tree created in it; removed at the end.
class BenchBaseFolder {
 public:
  BenchBaseFolder();
  ~BenchBaseFolder();
  BenchBaseFolder(const BenchBaseFolder&) = delete;
  BenchBaseFolder& operator=(const BenchBaseFolder&) = delete;

  bool Made() const { return !root_.empty(); }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

// Runs the builder with these arguments ("registry", description, output, ...); true when it succeeded.
bool RunFixtureBuilder(const std::vector<std::string>& arguments);

}  // namespace cvx::bench
