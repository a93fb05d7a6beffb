// The data-source tree without its window: the five roots, nodes with their text, image and owned data,
// the "TEMP" placeholders of nodes not yet filled, and handles that stop finding a node once it is deleted.
// The window's model watches it through DataSourceTreeObserver. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/abc/AbcVariableDefinition.h"

namespace cvx {

enum class DataSourceRoot : std::uint8_t { AscbD, Abc, Arinc429, Analog, Arinc717 };
inline constexpr std::array<std::string_view, 5> kDataSourceRootTexts = {
    "ASCB-D / Enhanced ASCB ", "ASCB Version A,B,C", "ARINC-429", "ANALOG INPUT", "ARINC-717"};
inline constexpr std::string_view kTempNodeText = "TEMP";

// Node data. Texts of the records are 8-bit Windows-1252, cut to their field and NUL-terminated.
struct DataSourceApplication {
  std::int32_t ApplicationInstance_Id = 0;
  std::int32_t Instance = 0;
  std::int32_t Channel = 0;
};

struct DataSourceParameter {
  std::int32_t FunctionParameterId = 0;
  std::int32_t Size = 0;  // bytes for Binary, Text and Bitfield, else bits
  char Name[50] = {};
  char Description[100] = {};
  double Offset = 0;
  char Datatype[50] = {};
  char Units[50] = {};
  double MinScale = 0;
  double MaxScale = 0;
  double Resolution = 0;
  double BusRate = 0;  // ms
  std::int32_t Words = 1;
};

struct A717ParameterNodeData {
  double Resolution = 0;
  char Units[256] = {};
  char DataType[256] = {};
};

struct TempPlaceholder {};
struct FunctionNodeData {
  std::int32_t FunctionId = 0;
};
struct GroupNodeData {
  std::int32_t GroupParameterId = 0;
};
// ARINC-717 application and group nodes keep their key as the sheet gives it (UTF-8), for the next query.
struct A717ApplicationNodeData {
  std::string name;
};
struct A717GroupNodeData {
  std::string name;
};
struct AbcSideNodeData {
  int side = 0;  // 0 left, 1 right
};
struct AbcMessageNodeData {
  std::string name;  // as the definition file names it
};

// The large records are held apart, so that 300,000 leaves stay small.
using DataSourceNodeData =
    std::variant<std::monostate, TempPlaceholder, FunctionNodeData, DataSourceApplication, GroupNodeData,
                 std::unique_ptr<DataSourceParameter>, A717ApplicationNodeData, A717GroupNodeData,
                 std::unique_ptr<A717ParameterNodeData>, AbcSideNodeData, AbcMessageNodeData,
                 std::unique_ptr<AbcVariableDefinition>>;

// 0 is no node; a handle of a deleted node finds nothing, even after its slot is used again.
using NodeHandle = std::uint64_t;

struct DataSourceNode {
  NodeHandle parent = 0;
  int row = 0;    // among the parent's children
  int level = 0;  // 0 for a root
  int image = 0;  // 0 to 4
  DataSourceRoot root = DataSourceRoot::AscbD;
  std::string text;  // Windows-1252
  std::vector<NodeHandle> children;
  DataSourceNodeData data;
};

// Told before and after children are added or removed, and when a node is to be shown collapsed.
class DataSourceTreeObserver {
 public:
  virtual ~DataSourceTreeObserver() = default;
  virtual void ChildrenAboutToBeAdded(NodeHandle parent, int first, int last) = 0;
  virtual void ChildrenAdded() = 0;
  virtual void ChildrenAboutToBeRemoved(NodeHandle parent, int first, int last) = 0;
  virtual void ChildrenRemoved() = 0;
  virtual void Collapse(NodeHandle node) = 0;
};

class DataSourceNodeTree {
 public:
  // Null (or a handle of a deleted node) finds nothing.
  const DataSourceNode* Find(NodeHandle handle) const;
  DataSourceNode* Find(NodeHandle handle);

  // The roots, in order (0 for a root not made yet); the top-level nodes are exactly these.
  NodeHandle Root(DataSourceRoot root) const { return roots_[static_cast<std::size_t>(root)]; }
  int TopLevelCount() const { return static_cast<int>(topLevel_.size()); }
  NodeHandle TopLevel(int row) const;
  int ChildCount(NodeHandle parent) const;
  NodeHandle Child(NodeHandle parent, int row) const;
  // Node count, placeholders included.
  std::size_t Size() const { return live_; }

  // Appends a child (a root when parent is 0 and the root kind is given by AddRoot).
  NodeHandle AddRoot(DataSourceRoot root);
  NodeHandle AddChild(NodeHandle parent, std::string text, int image, DataSourceNodeData data);
  // A "TEMP" child, the placeholder that lets a node not yet filled be expanded.
  NodeHandle AddTempChild(NodeHandle parent);
  // Removes the placeholder when it is the node's only child; true when it did.
  bool RemoveTempChild(NodeHandle parent);
  bool HasOnlyTempChild(NodeHandle parent) const;
  // Deletes every child and everything below it; their handles die with them.
  void DeleteChildren(NodeHandle parent);
  // Every node deleted, the roots too.
  void Clear();

  // A parameter leaf, told by root and depth: ASCB-D level 4, ARINC-717 and A/B/C level 3.
  bool IsParameterLeaf(NodeHandle handle) const;
  // The texts from level 1 down to the node, joined by '\'.
  std::string PathText(NodeHandle handle) const;
  // The ancestor of the node at that level (the node itself at its own level); 0 when there is none.
  NodeHandle AncestorAt(NodeHandle handle, int level) const;

  // The window's model; null when none watches.
  void SetObserver(DataSourceTreeObserver* observer) { observer_ = observer; }
  void RequestCollapse(NodeHandle node);

 private:
  struct Slot {
    std::uint32_t generation = 0;
    bool used = false;
    DataSourceNode node;
  };
  NodeHandle Allocate(DataSourceNode node);
  void Release(NodeHandle handle);
  std::vector<NodeHandle>& ChildrenOf(NodeHandle parent);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<NodeHandle> topLevel_;
  std::array<NodeHandle, 5> roots_{};
  std::size_t live_ = 0;
  DataSourceTreeObserver* observer_ = nullptr;
};

// The tree of the main window.
extern DataSourceNodeTree DataSourceNodes;

// The node data of a kind, or null when the node is gone or holds another kind.
template <typename T>
const T* NodeDataOf(const DataSourceNodeTree& tree, NodeHandle handle) {
  const DataSourceNode* node = tree.Find(handle);
  if (node == nullptr) return nullptr;
  if constexpr (std::is_constructible_v<DataSourceNodeData, std::unique_ptr<T>>) {
    const auto* owned = std::get_if<std::unique_ptr<T>>(&node->data);
    return owned != nullptr ? owned->get() : nullptr;
  } else {
    return std::get_if<T>(&node->data);
  }
}

// A node's text from a field of the database or the sheet (UTF-8): Windows-1252, whole.
std::string NodeText(std::string_view utf8);
// A UTF-8 text into an 8-bit field of size bytes: Windows-1252, cut to fit, NUL-terminated.
void CopyUtf8ToAnsi(char* field, std::string_view utf8, std::size_t size);
template <std::size_t N>
void CopyFieldText(char (&field)[N], std::string_view utf8) {
  CopyUtf8ToAnsi(field, utf8, N);
}

// The five roots in their order, image 0: ASCB-D with a placeholder, A/B/C with "LEFT SIDE" and
// "RIGHT SIDE" (image 1, each with a placeholder), ARINC-429 and analog without children, ARINC-717 with
// a placeholder. Whatever the tree held before is deleted.
void BuildDataSourceRoots();

}  // namespace cvx
