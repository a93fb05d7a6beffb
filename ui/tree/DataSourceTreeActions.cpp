/*
 * Fills a data-source node when it is expanded, and reads a chosen ASCB-D leaf into a selection.
 * An expansion goes by the node's root to a filler that works by level, and a result other than 0
 * refuses it. The A/B/C fillers list first and replace the children afterwards, so a failed
 * listing leaves the tree as it was. Choosing a leaf climbs to its function node and also sets the
 * shared Selected values and ExpandedAppInstanceId.
 */
#include "ui/tree/DataSourceTreeActions.h"

#include <vector>

#include "engine/abc/AbcDefinition.h"
#include "ui/tree/Arinc717TreeNodes.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx {

DataSourceParameter SelectedParameter;
std::int32_t SelectedFunctionId = 0;
std::int32_t SelectedChannel = 0;
std::int32_t SelectedInstance = 0;

namespace {

// Level 0 takes the default: the root has no filler here, and 0 lets it open with the children it
// has.
int AscbdFiller(NodeHandle node, int level) {
  switch (level) {
    case 1: return AddAscbdApplicationNodes(node);
    case 2: return AddAscbdGroupNodes(node);
    case 3: return AddAscbdParameterNodes(node);
    default: return 0;
  }
}

int AbcFiller(NodeHandle node, int level) {
  switch (level) {
    case 1: return AddAbcMessageNodes(node);
    case 2: return AddAbcVariableNodes(node);
    // A variable has nothing below it, so its expansion is refused.
    case 3: return -1;
    default: return 0;
  }
}

int Arinc717Filler(NodeHandle node, int level) {
  switch (level) {
    case 0: return AddArinc717ApplicationNodes(node);
    case 1: return AddArinc717GroupNodes(node);
    case 2: return AddArinc717ParameterNodes(node);
    default: return 0;
  }
}

}  // namespace

bool DataSourceTreeExpanding(NodeHandle node) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  if (found == nullptr) return false;
  switch (found->root) {
    case DataSourceRoot::AscbD: return AscbdFiller(node, found->level) == 0;
    case DataSourceRoot::Abc: return AbcFiller(node, found->level) == 0;
    case DataSourceRoot::Arinc717: return Arinc717Filler(node, found->level) == 0;
    default: return true;
  }
}

int AddAbcMessageNodes(NodeHandle side) {
  const auto* data = NodeDataOf<AbcSideNodeData>(DataSourceNodes, side);
  if (data == nullptr) return -1;
  std::vector<std::string> names;
  if (ListAbcMessageNodes(data->side, names) != 0) return -1;
  DataSourceNodes.DeleteChildren(side);
  for (std::string& name : names) {
    // The name is needed twice, as the node's text and in its data. It is copied first because the
    // call below moves it away.
    std::string text = name;
    DataSourceNodes.AddTempChild(DataSourceNodes.AddChild(side, std::move(text), 2, AbcMessageNodeData{std::move(name)}));
  }
  return 0;
}

int AddAbcVariableNodes(NodeHandle message) {
  const DataSourceNode* node = DataSourceNodes.Find(message);
  const auto* data = NodeDataOf<AbcMessageNodeData>(DataSourceNodes, message);
  // The message does not hold its side; its parent does. These pointers reach into the tree's own
  // nodes, so they are used before DeleteChildren and AddChild change the tree.
  const auto* side = node != nullptr ? NodeDataOf<AbcSideNodeData>(DataSourceNodes, node->parent) : nullptr;
  if (data == nullptr || side == nullptr) return -1;
  std::vector<AbcVariableNode> variables;
  if (ListAbcVariableNodes(side->side, data->name, variables) != 0) return -1;
  DataSourceNodes.DeleteChildren(message);
  for (AbcVariableNode& variable : variables) {
    DataSourceNodes.AddChild(message, std::move(variable.name), 3,
                             std::make_unique<AbcVariableDefinition>(variable.definition));
  }
  return 0;
}

bool SelectAscbdLeaf(NodeHandle leaf, AscbdSelection& selection) {
  // Leaf, group, application and function, each the parent of the one before.
  const DataSourceNode* node = DataSourceNodes.Find(leaf);
  // Depth alone does not prove a parameter, so the data kinds are checked below too. Nothing is
  // written to the selection or the globals until each check has passed.
  if (node == nullptr || node->root != DataSourceRoot::AscbD || node->level != 4) return false;
  const DataSourceNode* group = DataSourceNodes.Find(node->parent);
  const DataSourceNode* applicationNode = group != nullptr ? DataSourceNodes.Find(group->parent) : nullptr;
  const DataSourceNode* functionNode = applicationNode != nullptr ? DataSourceNodes.Find(applicationNode->parent) : nullptr;
  if (functionNode == nullptr) return false;
  const auto* parameter = std::get_if<std::unique_ptr<DataSourceParameter>>(&node->data);
  const auto* application = std::get_if<DataSourceApplication>(&applicationNode->data);
  const auto* function = std::get_if<FunctionNodeData>(&functionNode->data);
  if (parameter == nullptr || *parameter == nullptr || application == nullptr || function == nullptr) return false;
  selection.parameter = **parameter;
  selection.functionId = function->FunctionId;
  selection.application = *application;
  selection.leafText = node->text;
  // Refilled in place, so a selection kept over many leaves can reuse the string's buffer.
  // Function F, application A, group G and leaf P give F\A\G\P.
  std::string& path = selection.path;
  path.clear();
  path.append(functionNode->text).append("\\").append(applicationNode->text).append("\\").append(group->text);
  path.append("\\").append(node->text);
  SelectedParameter = selection.parameter;
  SelectedFunctionId = selection.functionId;
  SelectedChannel = application->Channel;
  SelectedInstance = application->Instance;
  ExpandedAppInstanceId = application->ApplicationInstance_Id;
  return true;
}

std::optional<AscbdSelection> SelectAscbdLeaf(NodeHandle leaf) {
  AscbdSelection selection;
  if (!SelectAscbdLeaf(leaf, selection)) return std::nullopt;
  return selection;
}

}  // namespace cvx
