/*
 * Fills the ARINC-717 branch one level at a time from the installed sheet: applications, then
 * groups, then parameters. Each filler checks the node's level and data, returns at once when real
 * children are there, and otherwise gives FillFromSheet a query and a callback that adds one child
 * per row. The names kept in the upper nodes' data become the bound values of the next level's
 * query. DeleteA717TreeNodes puts the placeholder back under the root, so that the next fill reads
 * the sheet again.
 */
#include "ui/tree/Arinc717TreeNodes.h"

#include "engine/Queryutil.h"
#include "platform/Dialogs.h"
#include "platform/db/DbQuery.h"
#include "ui/WaitCursor.h"

namespace cvx {

namespace {

Arinc717SetupSheet* installedSpreadsheet = nullptr;

constexpr const char* kSheetNotFound = "Specified FDR Spreadsheet not found. Please configure using the A717 button.";
constexpr const char* kSheetNotRead =
    "Error fetching data from FDR Spreadsheet. Please re-configure  using the A717 button.";

// The node, when it is of the ARINC-717 branch at that level.
const DataSourceNode* NodeAt(NodeHandle handle, int level) {
  // A stale handle is not found and a node of another branch or level is refused; both come out as
  // null.
  const DataSourceNode* node = DataSourceNodes.Find(handle);
  return node != nullptr && node->root == DataSourceRoot::Arinc717 && node->level == level ? node : nullptr;
}

// A node without children counts as unfilled, so one left bare by a failed query or an empty
// result is queried again when its filler is next called.
bool IsFilled(const DataSourceNode& node, NodeHandle handle) {
  return !node.children.empty() && !DataSourceNodes.HasOnlyTempChild(handle);
}

// Runs the sheet query for the node and adds a child per row through addRow; -1 after the box when the
// sheet does not open, or when the query fails (the node is then left without children).
template <typename AddRow>
int FillFromSheet(NodeHandle node, const char* notOpened, const char* columns, const char* filter,
                  const DbParams& params, AddRow addRow) {
  WaitCursor cursor;
  const DbConnection* connection = installedSpreadsheet ? installedSpreadsheet->OpenConnection() : nullptr;
  if (connection == nullptr) {
    // The normal pointer comes back before the error box shows, not only when the cursor object
    // goes out of scope.
    cursor.Restore();
    ShowError(notOpened, "Corvexanth");
    return -1;
  }
  DbQuery query(*connection);
  // The sheet's name comes from the workbook: quoted, so that no name changes the query.
  const std::string sql = std::string("SELECT DISTINCT ") + columns + " FROM " +
                          QuoteIdentifier(installedSpreadsheet->ChosenSheet()) + filter + ";";
  if (!query.Open(sql, params)) {
    DataSourceNodes.RemoveTempChild(node);
    return -1;
  }
  // The placeholder must go before the first row is added: RemoveTempChild acts only while it is
  // the sole child. A query without rows therefore leaves no children and still returns 0.
  DataSourceNodes.RemoveTempChild(node);
  for (; !query.Eof(); query.Next()) addRow(query);
  return 0;
}

}  // namespace

void SetArinc717SetupSheet(Arinc717SetupSheet* spreadsheet) { installedSpreadsheet = spreadsheet; }

int AddArinc717ApplicationNodes(NodeHandle root) {
  const DataSourceNode* node = NodeAt(root, 0);
  if (node == nullptr) return -1;
  if (IsFilled(*node, root)) return 0;
  return FillFromSheet(root, kSheetNotFound, "FQLApplicationName", "", {}, [root](const DbQuery& row) {
    std::string name;
    // A row whose name cannot be read is skipped and the fill goes on.
    if (GetQueryFieldText(row, "FQLApplicationName", name) != 0) return;
    // The new application gets a placeholder of its own, which AddArinc717GroupNodes later
    // replaces with its groups.
    DataSourceNodes.AddTempChild(DataSourceNodes.AddChild(root, NodeText(name), 2, A717ApplicationNodeData{name}));
  });
}

int AddArinc717GroupNodes(NodeHandle application) {
  const DataSourceNode* node = NodeAt(application, 1);
  const auto* data = NodeDataOf<A717ApplicationNodeData>(DataSourceNodes, application);
  if (node == nullptr || data == nullptr) return -1;
  if (IsFilled(*node, application)) return 0;
  // The callback captures the handle and not a node pointer, because adding children can move the
  // tree's slots.
  return FillFromSheet(application, kSheetNotRead, "GroupName", " WHERE FQLApplicationName = :application",
                       {{"application", data->name}}, [application](const DbQuery& row) {
                         std::string name;
                         if (GetQueryFieldText(row, "GroupName", name) != 0) return;
                         DataSourceNodes.AddTempChild(
                             DataSourceNodes.AddChild(application, NodeText(name), 3, A717GroupNodeData{name}));
                       });
}

int AddArinc717ParameterNodes(NodeHandle group) {
  const DataSourceNode* node = NodeAt(group, 2);
  const auto* groupData = NodeDataOf<A717GroupNodeData>(DataSourceNodes, group);
  // The application's name is read from the parent node: the query needs both names, since two
  // applications may have groups of the same name.
  const auto* application = node != nullptr ? NodeDataOf<A717ApplicationNodeData>(DataSourceNodes, node->parent)
                                            : nullptr;
  if (groupData == nullptr || application == nullptr) return -1;
  if (IsFilled(*node, group)) return 0;
  // DISTINCT covers all four columns, so one parameter name listed with two different units gives
  // two leaves.
  return FillFromSheet(
      group, kSheetNotRead,
      "FQLParameterName, Resolution, PDDDataType, Units",
      " WHERE FQLApplicationName = :application AND GroupName = :group",
      {{"application", application->name}, {"group", groupData->name}}, [group](const DbQuery& row) {
        std::string name;
        if (GetQueryFieldText(row, "FQLParameterName", name) != 0) return;
        // Only the name is required; the results of the other reads are ignored and the leaf is
        // added all the same.
        auto data = std::make_unique<A717ParameterNodeData>();
        (void)GetQueryFieldDouble(row, "Resolution", data->Resolution);
        std::string text;
        (void)GetQueryFieldText(row, "Units", text);
        CopyFieldText(data->Units, text);
        (void)GetQueryFieldText(row, "PDDDataType", text);
        CopyFieldText(data->DataType, text);
        DataSourceNodes.AddChild(group, NodeText(name), 4, std::move(data));
      });
}

void DeleteA717TreeNodes() {
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::Arinc717);
  const DataSourceNode* node = DataSourceNodes.Find(root);
  if (node == nullptr) return;
  // The collapse is requested only while the root still bears its standard text, and before its
  // children go.
  if (node->text == kDataSourceRootTexts[static_cast<std::size_t>(DataSourceRoot::Arinc717)]) {
    DataSourceNodes.RequestCollapse(root);
  }
  DataSourceNodes.DeleteChildren(root);
  DataSourceNodes.AddTempChild(root);
}

}  // namespace cvx
