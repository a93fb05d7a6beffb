#include "ui/tree/TreeAdds.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/MainFormAccess.h"
#include "ui/WaitCursor.h"
#include "ui/tree/DataSourceTreeActions.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx {

namespace {

constexpr std::chrono::milliseconds kAddWait{5000};

// Found once: a long Add Entire takes it for every parameter.
NamedMutex& MapMutex() {
  static NamedMutex& mutex = NamedMutex::Get("MappedParametersMutex");
  return mutex;
}

// The map's mutex, held from one ASCB-D addition to the next, so that an Add Entire takes it once a
// group rather than once a parameter. It is let go before a level is filled, a box or prompt shows or the
// grid is shown again: the formatter and the display thread never wait on the operator or the database.
class HeldMap {
 public:
  // False when the wait ran out.
  bool Hold() {
    if (!lock_) lock_.emplace(MapMutex(), kAddWait);
    if (*lock_) return true;
    lock_.reset();
    return false;
  }
  void Release() { lock_.reset(); }

 private:
  std::optional<MutexLock> lock_;
};

// The group text of an ASCB-D addition ("Unit:Slot" of its application instance), asked of the database
// once per application in a command.
class SourceTexts {
 public:
  explicit SourceTexts(HeldMap& held) : held_(held) {}

  const std::string& Of(std::int32_t applicationInstanceId) {
    const auto [it, asked] = texts_.try_emplace(applicationInstanceId);
    if (asked) {
      if (const DbStatus status = GetParameterSourceText(applicationInstanceId, it->second); !status) {
        held_.Release();
        ShowError(status.message, "Corvexanth");
      }
    }
    return it->second;
  }

 private:
  HeldMap& held_;
  std::map<std::int32_t, std::string> texts_;
};

const std::string& TextOf(NodeHandle node) {
  static const std::string kNone;
  const DataSourceNode* found = DataSourceNodes.Find(node);
  return found != nullptr ? found->text : kNone;
}

// One command's additions: a leaf, or everything below a node.
class TreeAddition {
 public:
  explicit TreeAddition(MapEditView& view) : view_(view), sources_(held_) {}

  AddResult Leaf(NodeHandle node, bool withSender);
  // Each false once an addition stopped.
  bool Group(NodeHandle group);
  bool Application(NodeHandle application);
  bool Function(NodeHandle function);

 private:
  AddResult AscbdLeaf(NodeHandle leaf, bool withSender);
  AddResult Arinc717Leaf(NodeHandle leaf, bool withSender);
  AddResult AbcLeaf(NodeHandle leaf, bool withSender);
  // The node's children as its expansion fills them; a node that was collapsed stays so.
  bool Fill(NodeHandle node);
  template <typename Each>
  bool EachChild(NodeHandle node, Each each);
  AddResult RefuseFullDisplay();
  void ShowAdded(int rowsInUse, bool withSender);

  MapEditView& view_;
  HeldMap held_;
  SourceTexts sources_;
  // Kept from one leaf to the next, so that their texts take no new memory for each parameter.
  AscbdSelection selection_;
  AscbdParameterToAdd parameter_;
};

AddResult TreeAddition::Leaf(NodeHandle node, bool withSender) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  if (found == nullptr || !found->children.empty()) return AddResult::NotAdded;
  const bool leaf = DataSourceNodes.IsParameterLeaf(node);
  switch (found->root) {
    case DataSourceRoot::Arinc429:
      if (found->level == 0 && WindowCommands.showAddArinc429Parameter) WindowCommands.showAddArinc429Parameter();
      return AddResult::NotAdded;
    case DataSourceRoot::Analog:
      if (found->level == 0 && WindowCommands.showAddAnalogForm) WindowCommands.showAddAnalogForm();
      return AddResult::NotAdded;
    case DataSourceRoot::Arinc717: return leaf ? Arinc717Leaf(node, withSender) : AddResult::NotAdded;
    case DataSourceRoot::Abc: return leaf ? AbcLeaf(node, withSender) : AddResult::NotAdded;
    case DataSourceRoot::AscbD: return leaf ? AscbdLeaf(node, withSender) : AddResult::NotAdded;
  }
  return AddResult::NotAdded;
}

AddResult TreeAddition::AscbdLeaf(NodeHandle leaf, bool withSender) {
  if (!SelectAscbdLeaf(leaf, selection_)) return AddResult::NotAdded;
  view_.SetSelectedParameter(selection_);
  if (!ChannelMapHasRoom()) return RefuseFullDisplay();
  AscbdParameterOf(selection_, sources_.Of(selection_.application.ApplicationInstance_Id), parameter_);
  if (AscbdWordCountIsAsked(parameter_)) held_.Release();
  const std::optional<std::int32_t> words = ChooseAscbdWordCount(parameter_);
  if (!words) return AddResult::NotAdded;
  MapEditing.MapModifiedFlag = true;
  if (!held_.Hold()) return AddResult::NotAdded;
  const int row = AddAscbdParameterToHeldMap(parameter_, *words);
  // Room can only have gone while the prompt was open.
  if (row == 0) return ChannelMapHasRoom() ? AddResult::NotAdded : RefuseFullDisplay();
  SortChannelMap();
  if (withSender) {
    BuildChannelGrid();
  } else {
    RefreshChannelNameColumn();
  }
  ShowAdded(row, withSender);
  return AddResult::Added;
}

AddResult TreeAddition::RefuseFullDisplay() {
  held_.Release();
  AppDialogs().MessageBox("Parameter display is full", "Corvexanth ASCB", DialogButtons::Ok, DialogIcon::None);
  return AddResult::Stop;
}

// The ARINC-717 and A/B/C additions take the mutex themselves, after their own boxes.
AddResult TreeAddition::Arinc717Leaf(NodeHandle leaf, bool withSender) {
  held_.Release();
  const auto* data = NodeDataOf<A717ParameterNodeData>(DataSourceNodes, leaf);
  const DataSourceNode* node = DataSourceNodes.Find(leaf);
  if (data == nullptr) return AddResult::NotAdded;
  const Arinc717ParameterRecord record{data->Resolution, std::string(FixedText(data->Units)),
                                       std::string(FixedText(data->DataType))};
  const bool room = ChannelMapHasRoom();
  if (!AddArinc717ParameterToMap(TextOf(DataSourceNodes.AncestorAt(leaf, 1)), TextOf(node->parent), node->text,
                                 &record)) {
    return room ? AddResult::NotAdded : AddResult::Stop;
  }
  ShowAdded(ChannelGrid.ChannelGridRowsUsed(), withSender);
  return AddResult::Added;
}

AddResult TreeAddition::AbcLeaf(NodeHandle leaf, bool withSender) {
  held_.Release();
  const auto* definition = NodeDataOf<AbcVariableDefinition>(DataSourceNodes, leaf);
  const DataSourceNode* node = DataSourceNodes.Find(leaf);
  if (definition == nullptr) return AddResult::NotAdded;
  const bool room = ChannelMapHasRoom();
  if (!AddAscbAbcParameterToMap(TextOf(DataSourceNodes.AncestorAt(leaf, 1)), TextOf(node->parent), node->text,
                                *definition)) {
    return room ? AddResult::NotAdded : AddResult::Stop;
  }
  ShowAdded(ChannelGrid.ChannelGridRowsUsed(), withSender);
  return AddResult::Added;
}

// The grid scrolls so that the rows in use end at its foot once they fill it.
void TreeAddition::ShowAdded(int rowsInUse, bool withSender) {
  if (withSender) {
    held_.Release();
    view_.ShowChannelGrid();
  }
  const int visible = view_.VisibleGridRows();
  view_.SetGridTopRow(rowsInUse > visible ? rowsInUse - visible + 1 : 1);
}

bool TreeAddition::Fill(NodeHandle node) {
  held_.Release();
  const bool expanded = view_.IsTreeNodeExpanded(node);
  if (!DataSourceTreeExpanding(node)) return false;
  if (!expanded) DataSourceNodes.RequestCollapse(node);
  return true;
}

template <typename Each>
bool TreeAddition::EachChild(NodeHandle node, Each each) {
  if (!Fill(node)) return false;
  // A copy of the handles: filling a child may move the nodes in memory, though it adds none here.
  const std::vector<NodeHandle> children = DataSourceNodes.Find(node)->children;
  for (const NodeHandle child : children) {
    if (!each(child)) return false;
  }
  return true;
}

bool TreeAddition::Group(NodeHandle group) {
  return EachChild(group, [this](NodeHandle leaf) { return Leaf(leaf, false) != AddResult::Stop; });
}

bool TreeAddition::Application(NodeHandle application) {
  return EachChild(application, [this](NodeHandle group) { return Group(group); });
}

bool TreeAddition::Function(NodeHandle function) {
  return EachChild(function, [this](NodeHandle application) { return Application(application); });
}

}  // namespace

void RebuildGrid(MapEditView& view) {
  {
    MutexLock lock(MapMutex(), kAddWait);
    if (lock) BuildChannelGrid();
  }
  view.ShowChannelGrid();
}

void AscbdParameterOf(const AscbdSelection& selection, const std::string& groupText, AscbdParameterToAdd& p) {
  const DataSourceParameter& leaf = selection.parameter;
  p.Size = leaf.Size;
  p.Name = FixedText(leaf.Name);
  p.Description = FixedText(leaf.Description);
  p.Offset = leaf.Offset;
  p.DataType = FixedText(leaf.Datatype);
  p.Units = FixedText(leaf.Units);
  p.MinScale = leaf.MinScale;
  p.MaxScale = leaf.MaxScale;
  p.Resolution = leaf.Resolution;
  p.BusRate = leaf.BusRate;
  p.Words = leaf.Words;
  p.PathText = selection.path;
  p.FunctionId = selection.functionId;
  p.Channel = selection.application.Channel;
  p.FunctionParameterId = leaf.FunctionParameterId;
  p.Instance = static_cast<std::uint32_t>(selection.application.Instance);
  p.GroupText = groupText;
}

AddResult ParameterSelected(NodeHandle node, bool withSender, MapEditView& view) {
  return TreeAddition(view).Leaf(node, withSender);
}

std::optional<std::string_view> AddEntireCaption(NodeHandle node) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  if (found == nullptr) return std::nullopt;
  if (found->root == DataSourceRoot::AscbD) {
    switch (found->level) {
      case 0: return "Search ...";
      case 1: return "Add Entire Function";
      case 2: return "Add Entire Applicaton";
      case 3: return "Add Entire Group";
      default: return std::nullopt;
    }
  }
  if (found->root == DataSourceRoot::Arinc717) {
    switch (found->level) {
      case 1: return "Add Entire Applicaton";
      case 2: return "Add Entire Group";
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

bool AddEntireEnabled(NodeHandle node) {
  if (!AddEntireCaption(node)) return false;
  const DataSourceNode* found = DataSourceNodes.Find(node);
  return found->level != 0 || WindowCommands.showAscbSearchForm != nullptr;
}

void AddEntireClick(NodeHandle node, MapEditView& view) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  if (found == nullptr || !AddEntireCaption(node)) return;
  const DataSourceRoot root = found->root;
  const int level = found->level;
  {
    WaitCursor cursor;
    TreeAddition addition(view);
    if (root == DataSourceRoot::AscbD && level == 0) {
      if (WindowCommands.showAscbSearchForm) WindowCommands.showAscbSearchForm();
    } else if (root == DataSourceRoot::AscbD && level == 1) {
      addition.Function(node);
    } else if ((root == DataSourceRoot::AscbD && level == 2) || (root == DataSourceRoot::Arinc717 && level == 1)) {
      addition.Application(node);
    } else {
      addition.Group(node);
    }
  }
  RebuildGrid(view);
}

DragCursor ChannelGridDragOver(NodeHandle node) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  if (found == nullptr || found->level == 0) return DragCursor::Refused;
  if (found->root != DataSourceRoot::AscbD && found->root != DataSourceRoot::Arinc717) return DragCursor::Refused;
  return DataSourceNodes.IsParameterLeaf(node) ? DragCursor::SingleItem : DragCursor::MultiItem;
}

void ChannelGridDragDrop(NodeHandle node, MapEditView& view) {
  if (ChannelGridDragOver(node) == DragCursor::Refused) return;
  if (!DataSourceNodes.IsParameterLeaf(node)) {
    AddEntireClick(node, view);
    return;
  }
  ParameterSelected(node, false, view);
  RebuildGrid(view);
}

}  // namespace cvx
