// The ESCAPE configuration database as the main window browses it: the read-only connection (open until
// exit, shared with the verifier's thread), the configuration list of the settings, the ASCB-D levels of
// the data-source tree, and the look-ups of a parameter's source and a group's display name. Qt-free;
// user-interface thread. A database that does not open or a query that fails shows the query layer's
// reason (caption "Corvexanth") and leaves the list, the tree and the settings as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/DbConnection.h"
#include "ui/tree/DataSourceTree.h"

namespace cvx {

// The browse position: the configuration whose functions the tree shows and the ids of the function,
// application instance and group expanded last.
extern std::int32_t CurrentConfigurationId;
extern std::int32_t ExpandedFunctionId;
extern std::int32_t ExpandedAppInstanceId;
extern std::int32_t ExpandedGroupId;

// The SQL of the tree's levels (functions :cfg_id; applications :cfg_id, :func_id; groups :app_inst_id,
// :cfg_id; parameters :cfg_id, :param_grp_id), as the fillers run them.
extern const std::string kEscFuncQry;
extern const std::string kEscAppQry;
extern const std::string kEscPGQry;
extern const std::string kEscPQry;

// The connection in use, null until a database opened. A thread keeps the copy it took alive.
std::shared_ptr<const DbConnection> EscapeDatabaseConnection();
// Closes the connection in use (program end, tests).
void CloseEscapeDatabase();

// Reads the database into a connection of its own, read-only; the one in use is not touched.
DbStatus ConnectEscapeDatabase(const std::string& path, std::shared_ptr<DbConnection>& connection);

// Opens the database and reads its configuration list (at most 30, names cut to 255 characters) into
// the settings' ConfigurationCount and Configurations; then the connection is the one in use and the
// enumeration tables are loaded from it. True when the database is in use. Call without
// "MappedParametersMutex" held.
bool OpenEscapeDatabase(const std::string& path);

// The function nodes of a configuration under the ASCB-D root, replacing what it held, each with a
// placeholder; CurrentConfigurationId becomes the configuration. False when the query failed.
bool AddAscbdFunctionNodes(std::int32_t configurationId);

// The fillers of a function, application and group node: their children in query order, each with a
// placeholder where a level follows. 0 when the node holds its children (a filled node is not filled
// again); -1 when the node is not of that kind or the query failed (the node keeps its placeholder).
int AddAscbdApplicationNodes(NodeHandle function);
int AddAscbdGroupNodes(NodeHandle application);
int AddAscbdParameterNodes(NodeHandle group);

// "Unit:Slot" of an application instance (slot "0" on a NIC module); "[??]" when the database has no
// row for it or the query failed (the status says so). Asked of the database once per instance while it
// is in use.
[[nodiscard]] DbStatus GetParameterSourceText(std::int32_t applicationInstanceId, std::string& text);
// "Application\Group" of a function's group parameter and an instance: "??" stands for an application
// that is not found, and the group is left out when it is not found.
[[nodiscard]] DbStatus GetGroupDisplayName(std::int32_t functionId, std::int32_t functionParameterId,
                                           std::int32_t instance, std::string& text);

}  // namespace cvx
