// The parameter transmit windows of the two ASCB buses, which the main window's Tools menu opens (F5,
// F6): made on first use by the maker the program installs, since ui does not include transmit/, and
// freed before anything else when the main window closes.
#pragma once

class QWidget;

namespace cvx {

// Makes bus 0's or bus 1's window, hidden, its caption and base port set, owned by owner.
using ParamTxWindowMaker = QWidget* (*)(int bus, QWidget* owner);
// nullptr: no windows are built into the program.
void SetParamTxWindowMaker(ParamTxWindowMaker maker);
// Whether the two menu items have windows to open.
bool ParamTxWindowsBuilt();

// "Open ASCB 0 Param Tx Window" and "Open ASCB 1 Param Tx Window": the bus's window, made on first use
// with the main window as its owner, shown modeless and brought to the front.
void OpenASCB0ParamTxWindow1Click();
void OpenASCB1ParamTxWindow1Click();
// The bus's window, or null before its first use.
QWidget* ParamTxWindow(int bus);
// Deletes the windows that exist, which stops their transmissions.
void FreeParamTxWindows();

}  // namespace cvx
