/*
 * Runs the SQL behind the ASCB-D branch of the data-source tree and turns result rows into nodes,
 * one level for each node expanded. Opening a database reads its configuration list first and only
 * then puts the connection in use; each query object holds its own share of that connection, so a
 * later open or close does not end it under a running query. AddAscbdFunctionNodes has to come
 * before the lower fillers, because they bind the CurrentConfigurationId it sets. Those fillers
 * share FillFromQuery, which swaps a node's placeholder for its rows. The look-ups at the end
 * build display texts, and source texts are cached until the connection changes.
 */
#include "ui/tree/EscapeDatabase.h"


#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "engine/LastSettings.h"
#include "engine/Queryutil.h"
#include "engine/channels/AscbdEntry.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "platform/db/DbQuery.h"
#include "ui/WaitCursor.h"
#include "ui/tree/EnumStateLists.h"

namespace cvx {

// Bound as :cfg_id by the application, group and parameter fillers, so it has to match the
// configuration whose function nodes are in the tree.
std::int32_t CurrentConfigurationId = 0;
// The Expanded ids are set before the filler's query runs, so they name the last node asked for
// even when that node was already filled or its query failed.
std::int32_t ExpandedFunctionId = 0;
std::int32_t ExpandedAppInstanceId = 0;
std::int32_t ExpandedGroupId = 0;

namespace {

// Store swaps the shared pointer; the old connection lives on until the last query holding a copy
// of it is gone.
Guarded<std::shared_ptr<const DbConnection>> connectionInUse;
// The source texts the database in use gave, by application instance: it is read-only, so they hold
// until another database is opened. User-interface thread.
std::map<std::int32_t, std::string> sourceTexts;

// The query's lines as the platform's string list joins them: some lines end without a blank.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string sql;
  for (const char* line : lines) {
    // The break goes between pieces, never before the first: "A " and "B" give "A ", a line break,
    // "B". Without it the NIC query's "ModuleInstance_id" and "WHERE" would run together into one
    // word.
    if (!sql.empty()) sql += '\n';
    sql += line;
  }
  return sql;
}

// DISTINCT covers the timestamp as well, so a configuration scheduled with two different
// timestamps gives two rows and takes two entries of the list. One without a schedule gives none.
const std::string kEscCfgQry =
    Lines({"SELECT DISTINCT ", "Schedule.Configuration_id, ", "Configuration.Name, ", "Schedule.Timestamp ",
           "FROM Configuration ", "INNER JOIN Schedule ", "ON Configuration.id = Schedule.Configuration_id ",
           "ORDER BY Schedule.Configuration_id;"});

}  // namespace

// The join leaves out functions that have no parameter group in the configuration, and DISTINCT
// folds the several groups of one function into a single row.
const std::string kEscFuncQry =
    Lines({"SELECT DISTINCT ", "ConfiguredParameterGroup.Function_id, ", "Function.Name, Function.Description ",
           "FROM Function ", "INNER JOIN ConfiguredParameterGroup ",
           "ON Function.id = ConfiguredParameterGroup.Function_id ",
           "WHERE (ConfiguredParameterGroup.Configuration_id=:cfg_id)", "ORDER BY Function.Name;"});
// BusNumber counts for DISTINCT although the filler does not read it: an instance scheduled on two
// buses gives two rows, hence two nodes.
const std::string kEscAppQry =
    Lines({"SELECT DISTINCT ", "Schedule.BusNumber, ", "Message.ApplicationInstance_Id, ",
           "Message.ApplicationInstance_Instance, ", "Message.ApplicationInstance_Channel, ",
           "Message.Application_Name ", "FROM Schedule ", "INNER JOIN Message ", "ON Schedule.id = Message.Schedule_id ",
           "WHERE (Schedule.Configuration_id=:cfg_id) ", "AND (Message.Function_id=:func_id)",
           "ORDER BY Message.Application_Name;"});
const std::string kEscPGQry =
    Lines({"SELECT DISTINCT * ", "FROM ConfiguredParameterGroup ", "INNER JOIN ScheduledParameterGroup ",
           "ON ConfiguredParameterGroup.id = ScheduledParameterGroup.ConfiguredParameterGroup_id ",
           "WHERE (ScheduledParameterGroup.ApplicationInstance_id=:app_inst_id) ",
           "AND (ConfiguredParameterGroup.Configuration_id=:cfg_id)",
           "ORDER BY ConfiguredParameterGroup.Group_Parameter_Name;"});
// Both joined tables have a FunctionParameterId, so a reader of this result has to put the table
// name in front, as ParameterRows does. The filter takes the Group_Parameter_id kept in the group
// node, not the row id the join uses.
const std::string kEscPQry =
    Lines({"SELECT * ", "FROM ConfiguredParameterGroup ", "INNER JOIN ScheduledParameterGroupMembers ",
           "ON ConfiguredParameterGroup.id = ScheduledParameterGroupMembers.ConfiguredParameterGroup_id ",
           "WHERE (ConfiguredParameterGroup.Configuration_id=:cfg_id) ",
           "AND (ConfiguredParameterGroup.Group_Parameter_id=:param_grp_id) ",
           "ORDER BY ScheduledParameterGroupMembers.Name;"});

namespace {

// Goes from the application instance over its module instance to the module class, whose Type
// GetParameterSourceText compares with "NIC".
const std::string kNicTypeQuery =
    Lines({"SELECT ModuleClass.Type FROM",
           "(ModuleClass INNER JOIN ModuleInstance ON ModuleClass.id = ModuleInstance.ModuleClass_id)",
           "INNER JOIN ApplicationInstance ON ModuleInstance.id = ApplicationInstance.ModuleInstance_id",
           "WHERE ApplicationInstance.id = :papp_id"});
const std::string kDataOriginQuery =
    Lines({"SELECT UnitInstance.Name, ModuleInstance.UserSlotNumber", "FROM UnitInstance INNER JOIN ",
           "(ModuleInstance INNER JOIN ApplicationInstance ",
           "ON ModuleInstance.id = ApplicationInstance.ModuleInstance_id) ",
           "ON UnitInstance.id = ModuleInstance.UnitInstance_id", "WHERE (ApplicationInstance.id = :papp_id);"});
// Here :ai_id is matched with ApplicationInstance_Instance, not with the ApplicationInstance_Id
// that the tree's group level filters on. No configuration is named, so the rows come from the
// whole database.
const std::string kGVAppNameQuery = Lines(
    {"SELECT DISTINCT Application_Name", "FROM Message ", "WHERE (ApplicationInstance_Instance=:ai_id) AND ",
     " (Function_id=:f_id); "});
const std::string kGroupNameQuery = Lines(
    {"SELECT Group_Parameter_Name", "FROM ConfiguredParameterGroup ", "WHERE (Function_id=:cf_id) AND ",
     " (FunctionParameterId=:cfp_id); "});

void ShowQueryFailure(const DbStatus& status) { ShowError(status.message, "Corvexanth"); }

// The query on the connection in use; a failed status when no database is open.
class EscapeQuery {
 public:
  EscapeQuery() : connection_(EscapeDatabaseConnection()) {
    if (connection_) query_.emplace(*connection_);
  }
  // May be called again on the same object, as the look-ups do; they finish with the first result
  // before they open the second.
  DbStatus Open(const std::string& sql, const DbParams& params) {
    if (!query_) return DbStatus::Failure("No ESCAPE database is open.");
    return query_->Open(sql, params);
  }
  // Use it only after Open succeeded: with no database open the optional is empty and must not be
  // dereferenced.
  DbQuery& operator*() { return *query_; }

 private:
  // Declared before query_ so that it is destroyed after it: the query runs on the connection this
  // pointer keeps alive.
  std::shared_ptr<const DbConnection> connection_;
  std::optional<DbQuery> query_;
};

std::string FieldNodeText(const DbQuery& query, std::string_view field) {
  std::string text;
  (void)GetQueryFieldText(query, field, text);
  return NodeText(text);
}

// A field by its name, or by its index (DbQuery::FindField) where a filler reads many rows.
template <typename Field>
std::int32_t FieldInt(const DbQuery& query, Field field) {
  // Starts at 0 because the read status is dropped: a field the reader leaves untouched then comes
  // back as 0, not as an undefined value.
  std::int32_t value = 0;
  (void)GetQueryFieldInt(query, field, value);
  return value;
}

double FieldDouble(const DbQuery& query, int field) {
  double value = 0;
  (void)GetQueryFieldDouble(query, field, value);
  return value;
}

template <std::size_t N>
void FieldTextOr(char (&field)[N], const DbQuery& query, int index, std::string_view whenNull) {
  std::string text;
  // Any non-zero result puts the substitute in, whatever the reason the text could not be read.
  if (GetQueryFieldText(query, index, text) != 0) text = whenNull;
  CopyFieldText(field, text);
}

// The parameter level's fields, found once for all the rows of a group.
class ParameterRows {
 public:
  // The indexes belong to the query they were found in, so AddLeaf may be given rows of that query
  // only.
  explicit ParameterRows(const DbQuery& query)
      : name_(query.FindField("Name")),
        functionParameterId_(query.FindField("ScheduledParameterGroupMembers.FunctionParameterId")),
        size_(query.FindField("ScheduledParameterGroupMembers.Size")),
        description_(query.FindField("Description")),
        offset_(query.FindField("Offset")),
        datatype_(query.FindField("Datatype")),
        units_(query.FindField("Units")),
        minScale_(query.FindField("MinScale")),
        maxScale_(query.FindField("MaxScale")),
        resolution_(query.FindField("Resolution")),
        busRate_(query.FindField("BusRate")) {}

  // The row's leaf below the group, its name read once for its text and its record.
  void AddLeaf(NodeHandle group, const DbQuery& row) const {
    std::string name;
    (void)GetQueryFieldText(row, name_, name);
    auto parameter = std::make_unique<DataSourceParameter>();
    CopyFieldText(parameter->Name, name);
    parameter->FunctionParameterId = FieldInt(row, functionParameterId_);
    parameter->Size = FieldInt(row, size_);
    FieldTextOr(parameter->Description, row, description_, "   ");
    parameter->Offset = FieldDouble(row, offset_);
    FieldTextOr(parameter->Datatype, row, datatype_, "   ");
    FieldTextOr(parameter->Units, row, units_, "  ");
    parameter->MinScale = FieldDouble(row, minScale_);
    parameter->MaxScale = FieldDouble(row, maxScale_);
    parameter->Resolution = FieldDouble(row, resolution_);
    parameter->BusRate = FieldDouble(row, busRate_);
    // Worked out from the two fields just filled, so it has to stay after Datatype and Size.
    parameter->Words = AscbdWordCount(parameter->Datatype, parameter->Size);
    // Level 4 is the lowest, so the leaf gets no placeholder. The record's ownership passes to the
    // tree here.
    DataSourceNodes.AddChild(group, NodeText(name), 4, std::move(parameter));
  }

 private:
  int name_, functionParameterId_, size_, description_, offset_, datatype_, units_, minScale_, maxScale_,
      resolution_, busRate_;
};

// The data of a node of the filler's level, or null for any other node.
template <typename T>
const T* DataToFill(NodeHandle node, int level) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  // Levels count from the root at 0: function 1, application 2, group 3, parameter 4. A node of
  // another root or level is refused before its data is looked at.
  if (found == nullptr || found->root != DataSourceRoot::AscbD || found->level != level) return nullptr;
  return NodeDataOf<T>(DataSourceNodes, node);
}

// The node must exist, which DataToFill has checked for the fillers. A node whose query gave no
// rows ends up without children and so counts as not filled: the next call asks the database
// again.
bool IsFilled(NodeHandle node) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  return !found->children.empty() && !DataSourceNodes.HasOnlyTempChild(node);
}

// The placeholder goes only once the rows are there: a failed query leaves the node as it was. addRow
// adds the node of a row; makeAddRow gives it for the open query, which it may look at once first.
template <typename MakeAddRow>
int FillFromQuery(NodeHandle node, const std::string& sql, const DbParams& params, MakeAddRow makeAddRow) {
  if (IsFilled(node)) return 0;
  WaitCursor cursor;
  EscapeQuery query;
  if (DbStatus status = query.Open(sql, params); !status) {
    // The wait cursor is taken back before the message box waits for the user.
    cursor.Restore();
    ShowQueryFailure(status);
    return -1;
  }
  DataSourceNodes.RemoveTempChild(node);
  auto addRow = makeAddRow(*query);
  // The end is tested before the first row, so an empty result adds nothing and still counts as
  // success.
  for (; !(*query).Eof(); (*query).Next()) addRow(*query);
  return 0;
}

// For the levels whose few rows read their fields by name.
template <typename AddRow>
auto EachRow(AddRow addRow) {
  // addRow is captured by value because the parameter is gone by the time FillFromQuery calls the
  // returned function.
  return [addRow](const DbQuery&) { return addRow; };
}

}  // namespace

std::shared_ptr<const DbConnection> EscapeDatabaseConnection() { return connectionInUse.Load(); }

void CloseEscapeDatabase() {
  // Drops this reference only; a thread that still holds a copy can finish its work on it.
  connectionInUse.Store(nullptr);
  // The keys are ids of the closed database; kept, they would answer for the same ids in the next
  // one.
  sourceTexts.clear();
}

namespace {

// The columns the tree's queries join and filter on. The Access file keeps indexes for them, its
// in-memory copy does not: without them a group of a large configuration takes a scan of every member.
// A table or column the database lacks gets no index; the queries that need it say what is missing.
void IndexTreeColumns(DbConnection& connection) {
  const auto index = [&connection](std::string_view table, std::initializer_list<std::string_view> columns) {
    static_cast<void>(connection.CreateIndex(table, columns));
  };
  // Serves the join of kEscPQry from a group to its members.
  index("ScheduledParameterGroupMembers", {"ConfiguredParameterGroup_id"});
  // Matches the two conditions of kEscPQry, which are tested together.
  index("ConfiguredParameterGroup", {"Configuration_id", "Group_Parameter_id"});
  // Serves kEscFuncQry, which filters on the configuration and joins on the function.
  index("ConfiguredParameterGroup", {"Configuration_id", "Function_id"});
  // Its key, which the groups of an application are joined on: without it each application's groups take
  // a scan of the configuration's groups.
  index("ConfiguredParameterGroup", {"id"});
  // Serves the application filter of kEscPGQry.
  index("ScheduledParameterGroup", {"ApplicationInstance_id"});
  index("ScheduledParameterGroup", {"ConfiguredParameterGroup_id"});
  // Serves kEscAppQry, which filters messages by function and joins them to their schedule.
  index("Message", {"Function_id", "Schedule_id"});
}

}  // namespace

DbStatus ConnectEscapeDatabase(const std::string& path, std::shared_ptr<DbConnection>& connection) {
  auto opened = std::make_shared<DbConnection>();
  if (DbStatus status = opened->Open(path); !status) return status;
  // The indexes are made while only this call knows the connection, before it can be shared with
  // another thread.
  IndexTreeColumns(*opened);
  // Reached only on success, so a failed open leaves the caller's pointer as it was.
  connection = std::move(opened);
  return DbStatus::Success();
}

// Neither the tree nor CurrentConfigurationId changes here; AddAscbdFunctionNodes has to follow
// before nodes of the new database can be expanded.
bool OpenEscapeDatabase(const std::string& path) {
  WaitCursor cursor;
  std::shared_ptr<DbConnection> connection;
  DbStatus status = ConnectEscapeDatabase(path, connection);
  // Collected locally, so that a failing query leaves the settings untouched.
  std::vector<DatabaseConfigurationEntry> entries;
  if (status) {
    DbQuery query(*connection);
    status = query.Open(kEscCfgQry);
    // The size test keeps the list within the limit, since the copy below indexes the settings'
    // array without a check of its own; further rows are not read.
    for (; status && !query.Eof() && entries.size() < kMaxDatabaseConfigurations; query.Next()) {
      DatabaseConfigurationEntry& entry = entries.emplace_back();
      entry.ConfigurationId = FieldInt(query, "Configuration_id");
      std::string name;
      (void)GetQueryFieldText(query, "Name", name);
      CopyFieldText(entry.Name, name);
    }
  }
  if (!status) {
    cursor.Restore();
    ShowQueryFailure(status);
    return false;
  }
  // Nothing from here on makes the call fail, so connection, cache and settings change together.
  connectionInUse.Store(connection);
  sourceTexts.clear();
  LastSettings.ConfigurationCount = static_cast<std::int32_t>(entries.size());
  // Slots past the new count keep their old contents, so readers have to go by ConfigurationCount.
  for (std::size_t i = 0; i < entries.size(); ++i) LastSettings.Configurations[i] = entries[i];
  // Restored first because loading the enumeration tables may show a failure of its own. That
  // result is ignored: the database stays in use even with those tables empty.
  cursor.Restore();
  (void)LoadEnumStateLists(*connection);
  return true;
}

bool AddAscbdFunctionNodes(std::int32_t configurationId) {
  WaitCursor cursor;
  EscapeQuery query;
  if (DbStatus status = query.Open(kEscFuncQry, {{"cfg_id", configurationId}}); !status) {
    cursor.Restore();
    ShowQueryFailure(status);
    return false;
  }
  // Set only after the query opened, so on failure the old id still fits the old nodes, which are
  // deleted just below.
  CurrentConfigurationId = configurationId;
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::AscbD);
  DataSourceNodes.DeleteChildren(root);
  for (; !(*query).Eof(); (*query).Next()) {
    const NodeHandle function = DataSourceNodes.AddChild(root, FieldNodeText(*query, "Name"), 1,
                                                         FunctionNodeData{FieldInt(*query, "Function_id")});
    DataSourceNodes.AddTempChild(function);
  }
  return true;
}

int AddAscbdApplicationNodes(NodeHandle function) {
  const auto* data = DataToFill<FunctionNodeData>(function, 1);
  if (data == nullptr) return -1;
  // Copied out of the node before the filling starts, as adding nodes may move the tree's data in
  // memory and leave the pointer dangling.
  ExpandedFunctionId = data->FunctionId;
  return FillFromQuery(function, kEscAppQry, {{"cfg_id", CurrentConfigurationId}, {"func_id", ExpandedFunctionId}},
                       EachRow([function](const DbQuery& row) {
                         const DataSourceApplication application{FieldInt(row, "ApplicationInstance_Id"),
                                                                 FieldInt(row, "ApplicationInstance_Instance"),
                                                                 FieldInt(row, "ApplicationInstance_Channel")};
                         // AddChild returns the new node's handle, which takes the placeholder
                         // that makes it expandable.
                         DataSourceNodes.AddTempChild(DataSourceNodes.AddChild(
                             function, FieldNodeText(row, "Application_Name"), 2, application));
                       }));
}

int AddAscbdGroupNodes(NodeHandle application) {
  const auto* data = DataToFill<DataSourceApplication>(application, 2);
  if (data == nullptr) return -1;
  // The ApplicationInstance_Id, not the instance number stored beside it, is what the group query
  // filters on.
  ExpandedAppInstanceId = data->ApplicationInstance_Id;
  return FillFromQuery(application, kEscPGQry,
                       {{"app_inst_id", ExpandedAppInstanceId}, {"cfg_id", CurrentConfigurationId}},
                       EachRow([application](const DbQuery& row) {
                         DataSourceNodes.AddTempChild(
                             DataSourceNodes.AddChild(application, FieldNodeText(row, "Group_Parameter_Name"), 3,
                                                      GroupNodeData{FieldInt(row, "Group_Parameter_id")}));
                       }));
}

int AddAscbdParameterNodes(NodeHandle group) {
  const auto* data = DataToFill<GroupNodeData>(group, 3);
  if (data == nullptr) return -1;
  ExpandedGroupId = data->GroupParameterId;
  return FillFromQuery(group, kEscPQry, {{"cfg_id", CurrentConfigurationId}, {"param_grp_id", ExpandedGroupId}},
                       [group](const DbQuery& query) {
                         // The init capture finds the field indexes once, when the query is open;
                         // the inner function then runs for each row with them.
                         return [group, rows = ParameterRows(query)](const DbQuery& row) { rows.AddLeaf(group, row); };
                       });
}

DbStatus GetParameterSourceText(std::int32_t applicationInstanceId, std::string& text) {
  if (const auto known = sourceTexts.find(applicationInstanceId); known != sourceTexts.end()) {
    text = known->second;
    return DbStatus::Success();
  }
  // Set before the queries, so each early return on failure leaves this text behind.
  text = "[??]";
  EscapeQuery query;
  const DbParams params = {{"papp_id", applicationInstanceId}};
  if (DbStatus status = query.Open(kNicTypeQuery, params); !status) return status;
  std::string type;
  // No row, an unreadable type or any other type all count as not NIC, and the slot number is then
  // read.
  const bool nic = !(*query).Eof() && GetQueryFieldText(*query, "Type", type) == 0 && type == "NIC";
  if (DbStatus status = query.Open(kDataOriginQuery, params); !status) return status;
  if (!(*query).Eof()) {
    // On a NIC the start value stays: unit "U1" in slot 3 gives "U1:3", but "U1:0" when its module
    // is a NIC.
    std::string slot = "0";
    if (!nic) (void)GetQueryFieldText(*query, "UserSlotNumber", slot);
    text = FieldNodeText(*query, "Name") + ":" + slot;
  }
  sourceTexts[applicationInstanceId] = text;
  return DbStatus::Success();
}

DbStatus GetGroupDisplayName(std::int32_t functionId, std::int32_t functionParameterId, std::int32_t instance,
                             std::string& text) {
  text = "??";
  EscapeQuery query;
  if (DbStatus status = query.Open(kGVAppNameQuery, {{"ai_id", instance}, {"f_id", functionId}}); !status) {
    return status;
  }
  if (!(*query).Eof()) text = FieldNodeText(*query, "Application_Name") + "\\";
  if (DbStatus status = query.Open(kGroupNameQuery, {{"cf_id", functionId}, {"cfp_id", functionParameterId}});
      !status) {
    // The application part may already be in text here, so the caller has to go by the status.
    return status;
  }
  if (!(*query).Eof()) text += FieldNodeText(*query, "Group_Parameter_Name");
  return DbStatus::Success();
}

}  // namespace cvx
