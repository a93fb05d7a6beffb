#include "engine/channels/MapEditState.h"

namespace cvx {

MapEditingState MapEditing;

}  // namespace cvx
