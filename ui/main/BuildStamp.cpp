/*
 * Gives the moment at which this one source file was compiled.
 */
#include "ui/main/BuildStamp.h"

namespace cvx {

const char* BuildStamp() { return __DATE__ "  " __TIME__; }

}  // namespace cvx
