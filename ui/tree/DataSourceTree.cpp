/*
 * Keeps the data-source tree in reusable slots and names each node by a handle made of slot index
 * and generation. Find is the gate for handles: it refuses those whose node has been released.
 * Additions and removals are announced to the observer before and after the change, so that a view
 * can keep in step. Nodes to be filled later carry a placeholder child, which RemoveTempChild
 * takes out. A pointer from Find must not be kept across an addition, which may move the slots.
 */
#include "ui/tree/DataSourceTree.h"

#include <algorithm>
#include <cstring>

#include "engine/abc/AbcDefinition.h"
#include "engine/channels/AscbdEntry.h"

namespace cvx {

DataSourceNodeTree DataSourceNodes;

namespace {

constexpr std::uint32_t IndexOf(NodeHandle handle) { return static_cast<std::uint32_t>(handle & 0xFFFFFFFFu) - 1; }
constexpr std::uint32_t GenerationOf(NodeHandle handle) { return static_cast<std::uint32_t>(handle >> 32); }
// The low half holds the index plus one, so that 0 can mean no node. Index 2 with generation 1
// gives 0x100000003, from which IndexOf takes 2 and GenerationOf 1.
constexpr NodeHandle MakeHandle(std::uint32_t index, std::uint32_t generation) {
  return (static_cast<NodeHandle>(generation) << 32) | (static_cast<NodeHandle>(index) + 1);
}

}  // namespace

const DataSourceNode* DataSourceNodeTree::Find(NodeHandle handle) const {
  if (handle == 0) return nullptr;
  const std::uint32_t index = IndexOf(handle);
  if (index >= slots_.size()) return nullptr;
  const Slot& slot = slots_[index];
  // A slot may have been reused since the handle was made; the generation tells the old node from
  // the new one.
  return slot.used && slot.generation == GenerationOf(handle) ? &slot.node : nullptr;
}

DataSourceNode* DataSourceNodeTree::Find(NodeHandle handle) {
  return const_cast<DataSourceNode*>(static_cast<const DataSourceNodeTree*>(this)->Find(handle));
}

NodeHandle DataSourceNodeTree::TopLevel(int row) const {
  return row >= 0 && row < TopLevelCount() ? topLevel_[static_cast<std::size_t>(row)] : 0;
}

int DataSourceNodeTree::ChildCount(NodeHandle parent) const {
  // Handle 0 stands for the invisible parent of the roots, here as in Child and ChildrenOf.
  if (parent == 0) return TopLevelCount();
  const DataSourceNode* node = Find(parent);
  return node != nullptr ? static_cast<int>(node->children.size()) : 0;
}

NodeHandle DataSourceNodeTree::Child(NodeHandle parent, int row) const {
  if (parent == 0) return TopLevel(row);
  const DataSourceNode* node = Find(parent);
  if (node == nullptr || row < 0 || row >= static_cast<int>(node->children.size())) return 0;
  return node->children[static_cast<std::size_t>(row)];
}

std::vector<NodeHandle>& DataSourceNodeTree::ChildrenOf(NodeHandle parent) {
  // The parent must be 0 or a live node: the result of Find is used without a check.
  return parent == 0 ? topLevel_ : Find(parent)->children;
}

NodeHandle DataSourceNodeTree::Allocate(DataSourceNode node) {
  std::uint32_t index;
  // A freed slot is taken before the vector grows. Its generation was raised on release, so the
  // new handle differs from the old one.
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.used = true;
  slot.node = std::move(node);
  ++live_;
  return MakeHandle(index, slot.generation);
}

// Frees a live node and everything below it. It neither unlinks the node from its parent nor tells
// the observer; DeleteChildren and Clear do both around it.
void DataSourceNodeTree::Release(NodeHandle handle) {
  const std::uint32_t index = IndexOf(handle);
  Slot& slot = slots_[index];
  // The children go first, because resetting the node drops the list of their handles.
  for (const NodeHandle child : slot.node.children) Release(child);
  slot.node = DataSourceNode{};
  slot.used = false;
  ++slot.generation;
  free_.push_back(index);
  --live_;
}

NodeHandle DataSourceNodeTree::AddRoot(DataSourceRoot root) {
  NodeHandle& handle = roots_[static_cast<std::size_t>(root)];
  // A root that already exists is returned as it is, so a second call adds nothing.
  if (Find(handle) != nullptr) return handle;
  DataSourceNode node;
  node.root = root;
  node.text = kDataSourceRootTexts[static_cast<std::size_t>(root)];
  const int row = TopLevelCount();
  node.row = row;
  // Parent 0 and the same first and last row announce one new row at the top level, before the
  // list changes.
  if (observer_) observer_->ChildrenAboutToBeAdded(0, row, row);
  handle = Allocate(std::move(node));
  topLevel_.push_back(handle);
  if (observer_) observer_->ChildrenAdded();
  return handle;
}

NodeHandle DataSourceNodeTree::AddChild(NodeHandle parent, std::string text, int image, DataSourceNodeData data) {
  const DataSourceNode* parentNode = Find(parent);
  // A stale parent or 0 adds nothing and returns 0; top-level nodes come only from AddRoot.
  if (parentNode == nullptr) return 0;
  DataSourceNode node;
  node.parent = parent;
  node.row = static_cast<int>(parentNode->children.size());
  node.level = parentNode->level + 1;
  node.root = parentNode->root;
  node.image = image;
  node.text = std::move(text);
  node.data = std::move(data);
  // Copied out because the node is moved into its slot before this function ends.
  const int row = node.row;
  if (observer_) observer_->ChildrenAboutToBeAdded(parent, row, row);
  const NodeHandle handle = Allocate(std::move(node));
  // Allocate may move the slots: find the parent again.
  ChildrenOf(parent).push_back(handle);
  if (observer_) observer_->ChildrenAdded();
  return handle;
}

NodeHandle DataSourceNodeTree::AddTempChild(NodeHandle parent) {
  return AddChild(parent, std::string(kTempNodeText), 0, TempPlaceholder{});
}

bool DataSourceNodeTree::HasOnlyTempChild(NodeHandle parent) const {
  const DataSourceNode* node = Find(parent);
  if (node == nullptr || node->children.size() != 1) return false;
  const DataSourceNode* child = Find(node->children.front());
  // Both the data and the text must match, so a real child that happens to have the placeholder's
  // text is not taken for one.
  return std::holds_alternative<TempPlaceholder>(child->data) && child->text == kTempNodeText;
}

bool DataSourceNodeTree::RemoveTempChild(NodeHandle parent) {
  if (!HasOnlyTempChild(parent)) return false;
  DeleteChildren(parent);
  return true;
}

void DataSourceNodeTree::DeleteChildren(NodeHandle parent) {
  DataSourceNode* node = Find(parent);
  if (node == nullptr || node->children.empty()) return;
  const int last = static_cast<int>(node->children.size()) - 1;
  // Announced while the children can still be found; ChildrenRemoved follows when they are gone.
  if (observer_) observer_->ChildrenAboutToBeRemoved(parent, 0, last);
  // The list is emptied before the nodes are released, so the parent never lists a released child.
  std::vector<NodeHandle> children = std::move(node->children);
  node->children.clear();
  for (const NodeHandle child : children) Release(child);
  if (observer_) observer_->ChildrenRemoved();
}

void DataSourceNodeTree::Clear() {
  if (topLevel_.empty()) return;
  if (observer_) observer_->ChildrenAboutToBeRemoved(0, 0, TopLevelCount() - 1);
  std::vector<NodeHandle> roots = std::move(topLevel_);
  topLevel_.clear();
  // The slots stay in the vector with raised generations, so handles from before the clearing are
  // no longer found.
  for (const NodeHandle root : roots) Release(root);
  roots_ = {};
  if (observer_) observer_->ChildrenRemoved();
}

bool DataSourceNodeTree::IsParameterLeaf(NodeHandle handle) const {
  const DataSourceNode* node = Find(handle);
  if (node == nullptr) return false;
  // Levels count from 0 at the root. ASCB-D parameters lie one level deeper than those of the
  // other two branches; the remaining roots have no parameter leaves.
  switch (node->root) {
    case DataSourceRoot::AscbD: return node->level == 4;
    case DataSourceRoot::Arinc717:
    case DataSourceRoot::Abc: return node->level == 3;
    default: return false;
  }
}

std::string DataSourceNodeTree::PathText(NodeHandle handle) const {
  std::vector<const DataSourceNode*> chain;
  // The walk goes upwards and stops before the root, whose text is not part of the path. Texts A,
  // B and C below a root give A\B\C; a root or a stale handle gives an empty path.
  for (const DataSourceNode* node = Find(handle); node != nullptr && node->level > 0; node = Find(node->parent)) {
    chain.push_back(node);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += (*it)->text;
  }
  return path;
}

NodeHandle DataSourceNodeTree::AncestorAt(NodeHandle handle, int level) const {
  // The handle moves up together with the node, so the one returned belongs to the level asked
  // for. From level 3, a request for level 1 takes two steps; a level below the node's own gives
  // 0.
  for (const DataSourceNode* node = Find(handle); node != nullptr; node = Find(node->parent)) {
    if (node->level == level) return handle;
    handle = node->parent;
  }
  return 0;
}

void DataSourceNodeTree::RequestCollapse(NodeHandle node) {
  if (observer_ && Find(node) != nullptr) observer_->Collapse(node);
}

void CopyUtf8ToAnsi(char* field, std::string_view utf8, std::size_t size) {
  if (size == 0) return;
  const std::string text = AnsiText(utf8);
  // One byte is kept for the terminator: a field of 10 takes at most 9 characters. The cut comes
  // after the conversion, so it counts converted bytes, not UTF-8 ones.
  const std::size_t copied = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), copied);
  field[copied] = '\0';
}

std::string NodeText(std::string_view utf8) {
  std::string text = AnsiText(utf8);
  // A NUL ends a node's text, as it ends the field the text came from.
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

void BuildDataSourceRoots() {
  DataSourceNodeTree& tree = DataSourceNodes;
  // Needed first, because AddRoot would return the roots already there with their old children.
  tree.Clear();
  tree.AddTempChild(tree.AddRoot(DataSourceRoot::AscbD));
  const NodeHandle abc = tree.AddRoot(DataSourceRoot::Abc);
  // The sides are known beforehand, so they are added at once and the placeholders go below them,
  // not below the root.
  for (int side = 0; side < static_cast<int>(kAbcSideNames.size()); ++side) {
    tree.AddTempChild(tree.AddChild(abc, std::string(kAbcSideNames[static_cast<std::size_t>(side)]), 1,
                                    AbcSideNodeData{side}));
  }
  // These two roots get no placeholder and so start without children. The order of the AddRoot
  // calls is the order of the top-level rows.
  tree.AddRoot(DataSourceRoot::Arinc429);
  tree.AddRoot(DataSourceRoot::Analog);
  tree.AddTempChild(tree.AddRoot(DataSourceRoot::Arinc717));
}

}  // namespace cvx
