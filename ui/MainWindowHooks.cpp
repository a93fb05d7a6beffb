#include "ui/MainWindowHooks.h"

namespace cvx {

MainWindowHookSet MainWindowHooks;

}  // namespace cvx
