// The data-source tree's additions to the channel map without Qt: a leaf double-clicked or dropped on the
// grid (ParameterSelected), the tree's pop-up with its Add Entire commands, and the drag's cursor. Roots
// and leaves are told by the node's root and level, never by its text. User-interface thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/channels/Channelmap.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/MapEditView.h"

namespace cvx {

enum class AddResult {
  Added,
  NotAdded,  // not a leaf, the byte-count prompt closed, the mutex not had in time
  Stop,      // "Parameter display is full", or a level that could not be filled: Add Entire ends
};

// The leaf's addition: ARINC-717 and A/B/C leaves through their engine additions, an ASCB-D leaf after
// its selection and the full-display check, its byte count asked before the mutex is taken. withSender
// (a double click) rebuilds the grid; without it (a drop, Add Entire, the search) only the rows the
// addition touched are refreshed and the caller rebuilds once. "ARINC-429" and "ANALOG INPUT" open their
// add windows through WindowCommands; a node with children, and the bare "ARINC-717", add nothing.
AddResult ParameterSelected(NodeHandle node, bool withSender, MapEditView& view);
// The grid built again under the mutex and shown: once, after additions without sender.
void RebuildGrid(MapEditView& view);

// What the channel map's ASCB-D addition is given for a chosen leaf, with the group text of its application
// (its "Unit:Slot"); every field of parameter is written.
void AscbdParameterOf(const AscbdSelection& selection, const std::string& groupText, AscbdParameterToAdd& parameter);

// The caption of PopupMenu3's item for a node, by root and level; nothing: no pop-up for that node.
std::optional<std::string_view> AddEntireCaption(NodeHandle node);
// False for "Search ..." while the search window's hook is empty.
bool AddEntireEnabled(NodeHandle node);
// By the node's root and level: the search window, or every parameter below the node added in tree order
// (levels filled as an expansion fills them, collapsed nodes left collapsed), stopping at the first
// refusal; then one grid rebuild.
void AddEntireClick(NodeHandle node, MapEditView& view);

enum class DragCursor { Refused, SingleItem, MultiItem };
// ChannelGridDragOver: ASCB-D and ARINC-717 nodes below their roots, a leaf with the single-item cursor.
DragCursor ChannelGridDragOver(NodeHandle node);
// A leaf added as without sender, any other node of those roots by AddEntireClick.
void ChannelGridDragDrop(NodeHandle node, MapEditView& view);

}  // namespace cvx
