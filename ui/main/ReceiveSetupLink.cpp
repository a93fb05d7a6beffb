/*
 * Holds one unowned dialog pointer; a later registration replaces it, null clears it.
 */
#include "ui/main/ReceiveSetupLink.h"

namespace cvx {

namespace {
ReceiveSetupDialog* registered = nullptr;
}  // namespace

ReceiveSetupDialog* ReceiveSetup() { return registered; }

void SetReceiveSetup(ReceiveSetupDialog* dialog) { registered = dialog; }

}  // namespace cvx
