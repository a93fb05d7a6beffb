// What the data-source tree tests share: the tree built afresh, the ESCAPE databases (the real Access demo
// and the builder's), a counting hourglass, and the tree written out level by level.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LastSettings.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/WaitCursor.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/DataSourceTreeActions.h"
#include "ui/tree/EnumStateLists.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {

// Gives the tree tests a fresh data-source tree and the means to walk it. The fixture's
// constructor installs this counting cursor and the enumeration lists and builds the root nodes; a
// test then opens a database and loads a configuration. The walking helpers expand a node before
// they look at its children, since children are filled in on expansion. Tree, settings and cursor
// hook are process-wide, so the destructor empties or restores them for the next test.
class CountingWaitCursor final : public WaitCursorDisplay {
 public:
  void Show() override { ++shown; }
  void Restore() override { ++restored; }
  int shown = 0;
  int restored = 0;
};

class EscapeTreeTest : public ::testing::Test {
 protected:
  // The settings are copied before the body runs, so the destructor can put back what opening a
  // database or a test changes in them.
  EscapeTreeTest() : savedSettings_(LastSettings) {
    SetWaitCursorDisplay(&cursor_);
    InstallEnumStateLists();
    BuildDataSourceRoots();
  }
  ~EscapeTreeTest() override {
    DataSourceNodes.Clear();
    FreeEnumStateLists();
    CloseEscapeDatabase();
    // The display points at the member cursor_, which is destroyed after this body, so it has to
    // be unhooked here.
    SetWaitCursorDisplay(nullptr);
    // Cleared so that nothing can reach the freed enumeration lists through this pointer.
    ChannelMapPeers.enumStates = nullptr;
    LastSettings = savedSettings_;
  }

  static std::string DemoMdb() { return SharedFixture("access/escape-demo.mdb"); }
  // A builder database: the demo with the description's JSON, written beside it.
  std::string Builder(const std::string& name, const std::string& descriptionJson = "") {
    const std::string path = folder_.Root() + "/" + name + ".db";
    // Stays empty when no JSON is given, and the builder then receives an empty description path.
    std::string description;
    if (!descriptionJson.empty()) {
      description = folder_.Root() + "/" + name + ".json";
      WriteFileText(description, descriptionJson);
    }
    // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(BuildEscapeDatabase(path, description)) << name;
    return path;
  }

  static NodeHandle AscbdRoot() { return DataSourceNodes.Root(DataSourceRoot::AscbD); }
  static std::vector<std::string> Texts(NodeHandle parent) {
    std::vector<std::string> texts;
    for (int i = 0; i < DataSourceNodes.ChildCount(parent); ++i) {
      texts.push_back(DataSourceNodes.Find(DataSourceNodes.Child(parent, i))->text);
    }
    return texts;
  }
  static NodeHandle ChildNamed(NodeHandle parent, const std::string& text, int occurrence = 0) {
    for (int i = 0; i < DataSourceNodes.ChildCount(parent); ++i) {
      const NodeHandle child = DataSourceNodes.Child(parent, i);
      // The counter drops on a text match alone, thanks to the short circuit. With occurrence 1
      // the first match is passed over and the second is returned; 0 means no such child.
      if (DataSourceNodes.Find(child)->text == text && occurrence-- == 0) return child;
    }
    return 0;
  }
  // The node at a path of texts below the root, each level expanded on the way.
  static NodeHandle Expanded(NodeHandle node, const std::vector<std::string>& path) {
    for (const std::string& text : path) {
      // The parent is expanded before the search, so the node finally returned is itself still
      // unexpanded. An empty path returns the start node.
      if (!DataSourceTreeExpanding(node)) return 0;
      node = ChildNamed(node, text);
      if (node == 0) return 0;
    }
    return node;
  }
  // Every ASCB-D leaf below the root, expanded as the operator would: "function\app\group:leaves".
  static std::vector<std::string> AscbdOutline() {
    std::vector<std::string> lines;
    Walk(AscbdRoot(), lines);
    return lines;
  }
  static const DataSourceParameter* Leaf(const std::vector<std::string>& path) {
    return NodeDataOf<DataSourceParameter>(DataSourceNodes, Expanded(AscbdRoot(), path));
  }

  ScriptedDialogs dialogs_;
  TempBaseFolder folder_;
  CountingWaitCursor cursor_;

 private:
  static void Walk(NodeHandle node, std::vector<std::string>& lines) {
    const DataSourceNode* found = DataSourceNodes.Find(node);
    // Level 3 is the group level: its path reads function, application, group. The recursion ends
    // here and counts the leaves; higher levels are expanded and walked child by child.
    if (found->level == 3) {
      EXPECT_TRUE(DataSourceTreeExpanding(node));
      int leaves = 0;
      for (int i = 0; i < DataSourceNodes.ChildCount(node); ++i) {
        leaves += DataSourceNodes.IsParameterLeaf(DataSourceNodes.Child(node, i)) ? 1 : 0;
      }
      lines.push_back(DataSourceNodes.PathText(node) + ":" + std::to_string(leaves));
      return;
    }
    EXPECT_TRUE(DataSourceTreeExpanding(node));
    for (int i = 0; i < DataSourceNodes.ChildCount(node); ++i) Walk(DataSourceNodes.Child(node, i), lines);
  }

  LastSettingsRecord savedSettings_;
};

}  // namespace cvx::testing
