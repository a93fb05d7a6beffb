#include "engine/MapEditState.h"

namespace cvx {

MapEditingState MapEditing;

}  // namespace cvx
