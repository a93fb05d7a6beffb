/*
 * Builds and runs the Qt window that shows one ASCB-D channel in detail. The constructor creates
 * the widgets and the timer; showing the window runs FormShow, which resets the state, refreshes
 * once and starts the timer. A tick asks state_ for texts and copies them into the edits, the
 * description only when the refresh carries one. Both buttons set the shared
 * KeepInspectedParameter before close(); closeEvent reads it through FormCloseQuery, stops the
 * timer and then carries out a confirmed delete. Format changes and deletes also go through
 * state_, with MainForm as the view that redraws the grid.
 */
#include "ui/inspector/Inspector.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorPeers.h"
#include "ui/main/Main.h"

namespace cvx {

FirstUseWindow<TInspector> Inspector(CreateInspector);

QWidget* CreateInspector() {
  // The global is set here as well as returned; the destructor compares it with this before
  // clearing it.
  Inspector = new TInspector();
  return Inspector;
}

void InstallInspectorCommands() {
  WindowCommands.inspectorGadget = TInspector::InspectorGadget;
}

namespace {

constexpr int kRefreshMs = 25;

// Indexed by InspectorField, so the order must match that enumeration. {3, 2, 1} puts the Size
// label in row 3, column 2 and its edit in column 3; {0, 0, 5} stretches the Name edit over
// columns 1 to 5.
constexpr std::array<InspectorPlace, kInspectorFields> kFieldPlaces = {{
    {0, 0, 5},  // Name
    {1, 0, 5},  // Description
    {2, 0, 5},  // TreePath
    {3, 0, 1},  // DataType
    {3, 2, 1},  // Size
    {3, 4, 1},  // Units
    {4, 0, 1},  // MinScale
    {4, 2, 1},  // MaxScale
    {4, 4, 1},  // Resolution
    {5, 0, 3},  // BusRate
    {6, 0, 1},  // ParameterId
    {6, 2, 1},  // FunctionId
    {7, 0, 1},  // ApplicationInstance
    {7, 2, 1},  // FunctionInstance
}};

}  // namespace

TInspector::TInspector() {
  setObjectName(QStringLiteral("Inspector"));
  setWindowTitle(Latin1Text(kInspectorCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildDescription());
  layout->addWidget(BuildLiveFields());
  // Assigns OKButton1 and DeleteButton1, so it has to run before the connects below use them.
  AddInspectorButtons(*layout, this, OKButton1, DeleteButton1);
  // Holds the window at its layout's size hint: it follows the rows that ShowDescription shows or
  // hides, and the operator cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKButton1, &QPushButton::clicked, this, &TInspector::OKButton1Click);
  connect(DeleteButton1, &QPushButton::clicked, this, &TInspector::DeleteButton1Click);
  // Only the operator's choice changes the entry; the refresh sets the box without a signal.
  connect(DispFormatCBox, &QComboBox::activated, this, &TInspector::DispFormatCBoxChange);

  refresher_.setInterval(kRefreshMs);
  connect(&refresher_, &QTimer::timeout, this, &TInspector::ASCBDInspect);
  InstallInspectorCommands();
}

TInspector::~TInspector() {
  refresher_.stop();
  WindowCommands.inspectorGadget = nullptr;
  if (Inspector == this) Inspector = nullptr;
}

QWidget* TInspector::BuildDescription() {
  auto* box = new QGroupBox(QStringLiteral("Parameter"), this);
  auto* grid = new QGridLayout(box);
  for (std::size_t i = 0; i < kInspectorFields; ++i) {
    fields_[i] = AddInspectorField(*grid, box, kInspectorFieldRows[i].label, kInspectorFieldRows[i].editName,
                                   kFieldPlaces[i], 18);
  }
  LByteValue = new QLabel(Latin1Text(kByteValueLabel), box);
  LByteValue->setObjectName(QStringLiteral("LByteValue"));
  ByteValueCBox = new QComboBox(box);
  ByteValueCBox->setObjectName(QStringLiteral("ByteValueCBox"));
  ByteValueCBox->setMinimumContentsLength(22);
  LByteValue->setBuddy(ByteValueCBox);
  LDispFormat = new QLabel(Latin1Text(kDisplayFormatLabel), box);
  LDispFormat->setObjectName(QStringLiteral("LDispFormat"));
  DispFormatCBox = new QComboBox(box);
  DispFormatCBox->setObjectName(QStringLiteral("DispFormatCBox"));
  LDispFormat->setBuddy(DispFormatCBox);
  for (const std::string_view item : kDisplayFormatItems) DispFormatCBox->addItem(Latin1Text(item));
  // A Binary entry has no display format and an integer one no bytes: the two share a row.
  grid->addWidget(LByteValue, 8, 0);
  grid->addWidget(ByteValueCBox, 8, 1, 1, 3);
  grid->addWidget(LDispFormat, 8, 0);
  grid->addWidget(DispFormatCBox, 8, 1, 1, 3);
  return box;
}

QWidget* TInspector::BuildLiveFields() {
  auto* box = new QGroupBox(QStringLiteral("Current Data"), this);
  auto* grid = new QGridLayout(box);
  for (std::size_t i = 0; i < kInspectorLiveFields; ++i) {
    live_[i] = AddInspectorField(*grid, box, kInspectorLiveRows[i].label, kInspectorLiveRows[i].editName,
                                 kInspectorLivePlaces[i], 34);
  }
  return box;
}

void TInspector::InspectorGadget() {
  const std::int32_t entry = ChannelGrid.EntryOfRow(MapEditing.SelectedGridRow);
  if (entry < 0) return;
  switch (InspectorWindowFor(ChannelMap.Entry(entry).SourceKind)) {
    case InspectorWindow::Ascbd:
      ShowModeless(Inspector);
      return;
    case InspectorWindow::Arinc429:
      if (InspectorPeers.showArinc429Interactive) InspectorPeers.showArinc429Interactive(entry);
      return;
    case InspectorWindow::Analog:
      if (InspectorPeers.showAnalogInspector) InspectorPeers.showAnalogInspector(entry);
      return;
    case InspectorWindow::None: return;
  }
}

void TInspector::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TInspector::FormShow() {
  // These stay hidden until a refresh brings a description. If the first refresh misses the mutex,
  // a later tick shows those that apply.
  for (QWidget* hidden : {static_cast<QWidget*>(ByteValueCBox), static_cast<QWidget*>(LByteValue),
                          static_cast<QWidget*>(LDispFormat), static_cast<QWidget*>(DispFormatCBox)}) {
    hidden->hide();
  }
  deleteOnClose_ = false;
  OKButton1->setFocus();
  // Must come before the refresh: it forgets the entry last described, so the call below fills the
  // fields even when the same entry is still selected.
  state_.Show();
  ASCBDInspect();
  refresher_.start();
}

void TInspector::ASCBDInspect() {
  const std::optional<InspectorRefresh> refresh = state_.UpdateInspectorFields();
  // No result means the mutex was not had in time. The old texts stay and the next tick tries
  // again.
  if (!refresh) return;
  if (refresh->description) ShowDescription(*refresh->description);
  ShowLiveTexts(refresh->live);
}

void TInspector::ShowDescription(const InspectorDescription& description) {
  for (std::size_t i = 0; i < kInspectorFields; ++i) ShowChangedText(*fields_[i], Latin1Text(description.fields[i]));
  LDispFormat->setVisible(description.formatShown);
  DispFormatCBox->setVisible(description.formatShown);
  {
    const QSignalBlocker blocker(DispFormatCBox);
    // An index of -1 leaves the box with nothing selected.
    DispFormatCBox->setCurrentIndex(description.formatIndex);
  }
  LByteValue->setVisible(description.bytesShown);
  ByteValueCBox->setVisible(description.bytesShown);
  // The list is rebuilt with each description, so the box goes back to byte 0 whatever byte the
  // operator had picked.
  ByteValueCBox->clear();
  for (const std::string& item : description.byteItems) ByteValueCBox->addItem(Latin1Text(item));
  if (ByteValueCBox->count() > 0) ByteValueCBox->setCurrentIndex(0);
}

void TInspector::ShowLiveTexts(const InspectorLiveTexts& live) { ShowInspectorLiveTexts(live_, live); }

void TInspector::OKButton1Click() {
  // Set before close(), which runs closeEvent, and with it the question, before it returns.
  KeepInspectedParameter = 1;
  close();
}

void TInspector::DeleteButton1Click() {
  KeepInspectedParameter = 0;
  close();
}

bool TInspector::FormCloseQuery() { return InspectorMayClose(deleteOnClose_); }

void TInspector::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // Puts the keep flag back to 1 for the next close. The answer already given survives in
  // deleteOnClose_, which the delete below still needs.
  CloseDownASCBDDisplayThread();
  event->accept();
  // An entry no longer on the row is not deleted: there is nothing more to do then.
  if (deleteOnClose_ && MainForm != nullptr) (void)state_.DeleteInspectedEntry(*MainForm);
  deleteOnClose_ = false;
}

void TInspector::CloseDownASCBDDisplayThread() {
  refresher_.stop();
  KeepInspectedParameter = 1;
}

void TInspector::DispFormatCBoxChange(int index) {
  // When the change is accepted the box already shows the chosen format, so nothing is redrawn
  // here. A missing MainForm counts as a refusal.
  if (MainForm != nullptr && state_.DispFormatCBoxChange(index, *MainForm)) return;
  // Refused: the next refresh describes the entry on the row again, its own format in the box.
  state_.Show();
}

}  // namespace cvx
