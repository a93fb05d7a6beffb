#include "app/StartupWindowTable.h"

#include "arinc/A429RecConvForm1.h"
#include "arinc/A717DisplayForm1.h"
#include "arinc/ARINC429InteractiveForm.h"
#include "arinc/ARINC429Setup.h"
#include "arinc/ARINC717SetupForm.h"
#include "arinc/AddARINC429Parameter.h"
#include "arinc/AddAnalogChannel.h"
#include "arinc/AnalogInspectorGadget.h"
#include "dbtools/ConfigVerificationForm.h"
#include "dbtools/XLSASCBImportForm.h"
#include "dbtools/XLSProgressForm.h"
#include "rxsetup/AscbRxTabConfigForm.h"
#include "rxsetup/ConfigBusReader.h"
#include "rxsetup/Kest10FormatForm.h"
#include "rxsetup/Kest10OldRecForm.h"
#include "rxsetup/Kest10PlaybackForm.h"
#include "rxsetup/Kest10RecForm.h"
#include "rxsetup/Kest10RecInfoForm.h"
#include "rxsetup/Kest10SetSelectForm.h"
#include "rxsetup/Kest10UpdateForm.h"
#include "rxsetup/Kestrel10.h"
#include "rxsetup/MediaSelectForm.h"
#include "transmit/windows/AscbTxConfigForm.h"
#include "ui/SharedMemoryObjectForm.h"
#include "ui/admin/AdministrataionForm.h"
#include "ui/inspector/GroupViewForm.h"
#include "ui/inspector/Inspector.h"
#include "ui/main/AboutBoxForm.h"
#include "ui/main/Main.h"
#include "ui/main/SmallDialogs.h"
#include "ui/markers/EventMarkerForm.h"
#include "ui/search/AscbSearchForm.h"
#include "ui/tree/ASCBParamForm.h"
#include "ui/tree/AscbAbcCsvLoader.h"

namespace cvx {

namespace {

// The creation order is fixed: TMainForm, TInspector, TASCBParamForm, TSelectFileForm, TSaveAsForm,
// TAboutBox, TConfigBusReader, TGroupViewForm, TAdministrataionForm, TConfigVerificationForm, TKestrel10,
// TChangeChannelNumberForm, TAddARINC429Parameter, TARINC429Setup, TARINC429InteractiveForm,
// TChannelOverlap, THowManyBytes, TAddAnalogForm, TSharedMemoryObjectForm, TEventMarkerForm,
// TXLSProgressForm, TAnalogInspectorForm, TAscbTxConfigForm1, TXLSASCBImportForm, TGenConsumeAllForm1,
// TKest10UpdateForm1, TKest10OldRecForm1, TKest10SetSelectForm1, TMediaSelectForm1, TA717DisplayForm1,
// TARINC717SetupForm, TKest10PlaybackForm1, TKest10RecForm1, TKest10FormatForm1, TA429RecConvForm1,
// TKest10RecInfoForm1, TAscbSearchForm1, TASCB_ABC_CSV_loader, TForm1, TAscbRxTabConfigForm1. Each window
// takes its place here once it is built. A window given the function that installs its commands is made at
// its first use instead: at start those commands go in, in its place in the order.
const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TInspector", CreateInspector, InstallInspectorCommands},
    {"TASCBParamForm", CreateASCBParamForm},
    {"TSelectFileForm", CreateSelectFileForm},
    {"TSaveAsForm", CreateSaveAsForm},
    {"TAboutBox", CreateAboutBox},
    {"TConfigBusReader", CreateConfigBusReader},
    {"TGroupViewForm", CreateGroupViewForm, InstallGroupViewCommands},
    {"TAdministrataionForm", CreateAdministrataionForm, InstallAdministrataionCommands},
    {"TConfigVerificationForm", CreateConfigVerificationForm, InstallConfigVerificationCommands},
    {"TKestrel10", CreateKestrel10},
    {"TChangeChannelNumberForm", CreateChangeChannelNumberForm},
    {"TAddARINC429Parameter", CreateAddARINC429Parameter, InstallAddARINC429ParameterCommands},
    {"TARINC429Setup", CreateARINC429Setup, InstallARINC429SetupCommands},
    {"TARINC429InteractiveForm", CreateARINC429InteractiveForm, InstallARINC429InteractiveCommands},
    {"TChannelOverlap", CreateChannelOverlap},
    {"THowManyBytes", CreateHowManyBytes},
    {"TAddAnalogForm", CreateAddAnalogForm, InstallAddAnalogCommands},
    {"TSharedMemoryObjectForm", CreateSharedMemoryObjectForm},
    {"TEventMarkerForm", CreateEventMarkerForm},
    {"TXLSProgressForm", CreateXLSProgressForm},
    {"TAnalogInspectorForm", CreateAnalogInspectorForm, InstallAnalogInspectorCommands},
    {"TAscbTxConfigForm1", CreateAscbTxConfigForm1, InstallAscbTxConfigCommands},
    {"TXLSASCBImportForm", CreateXLSASCBImportForm, InstallXLSASCBImportCommands},
    {"TKest10UpdateForm1", CreateKest10UpdateForm1},
    {"TKest10OldRecForm1", CreateKest10OldRecForm1},
    {"TKest10SetSelectForm1", CreateKest10SetSelectForm1},
    {"TMediaSelectForm1", CreateMediaSelectForm1},
    {"TA717DisplayForm1", CreateA717DisplayForm1},
    {"TARINC717SetupForm", CreateARINC717SetupForm},
    {"TKest10PlaybackForm1", CreateKest10PlaybackForm1},
    {"TKest10RecForm1", CreateKest10RecForm1},
    {"TKest10FormatForm1", CreateKest10FormatForm1},
    {"TA429RecConvForm1", CreateA429RecConvForm1, InstallA429RecConvCommands},
    {"TKest10RecInfoForm1", CreateKest10RecInfoForm1},
    {"TAscbSearchForm1", CreateAscbSearchForm1, InstallAscbSearchCommands},
    {"TASCB_ABC_CSV_loader", CreateASCB_ABC_CSV_loader, InstallAbcCsvLoaderCommands},
    {"TAscbRxTabConfigForm1", CreateAscbRxTabConfigForm1},
};

}  // namespace

const std::span<const StartupWindow> kStartupWindowTable(kWindows);

}  // namespace cvx
