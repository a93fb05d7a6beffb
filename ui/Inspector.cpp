#include "ui/Inspector.h"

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

#include "engine/ChannelGrid.h"
#include "engine/Channelmap.h"
#include "engine/MapEditState.h"
#include "platform/qt/ModelessWindow.h"
#include "ui/InspectorPeers.h"
#include "ui/Main.h"
#include "ui/MainWindowHooks.h"

namespace cvx {

TInspector* Inspector = nullptr;

QWidget* CreateInspector() {
  Inspector = new TInspector();
  return Inspector;
}

namespace {

constexpr int kRefreshMs = 25;

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Where each field sits in its box: grid row, label column (its edit follows) and the columns the edit
// spans.
struct Place {
  int row, column, span;
};
constexpr std::array<Place, kInspectorFields> kFieldPlaces = {{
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
constexpr std::array<Place, kInspectorLiveFields> kLivePlaces = {{
    {0, 0, 1},  // Value
    {0, 2, 1},  // Status
    {1, 0, 1},  // GroupStatus
    {1, 2, 1},  // Units
    {2, 0, 1},  // RawHex
    {2, 2, 1},  // RawBinary
    {3, 0, 1},  // FrameCount
    {3, 2, 1},  // IrigTime
}};

QLineEdit* ReadOnlyEdit(QWidget* parent, std::string_view name, int characters) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(Latin1(name));
  edit->setReadOnly(true);
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + 12);
  return edit;
}

// The edit's text, set only when it changed, so that a reader's selection survives the refresh.
void SetEditText(QLineEdit& edit, const std::string& text) {
  const QString shown = Latin1(text);
  if (edit.text() == shown) return;
  edit.setText(shown);
  edit.setCursorPosition(0);
}

template <std::size_t N>
void AddFields(QGridLayout& grid, QWidget* parent, const std::array<InspectorFieldRow, N>& rows,
               const std::array<Place, N>& places, std::array<QLineEdit*, N>& edits, int characters) {
  for (std::size_t i = 0; i < N; ++i) {
    const Place& place = places[i];
    edits[i] = ReadOnlyEdit(parent, rows[i].editName, place.span > 1 ? 2 * characters : characters);
    grid.addWidget(new QLabel(Latin1(rows[i].label), parent), place.row, place.column);
    grid.addWidget(edits[i], place.row, place.column + 1, 1, place.span);
  }
}

}  // namespace

TInspector::TInspector() {
  setObjectName(QStringLiteral("Inspector"));
  setWindowTitle(Latin1(kInspectorCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildDescription());
  layout->addWidget(BuildLiveFields());
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  OKButton1 = new QPushButton(QStringLiteral("OK"), this);
  OKButton1->setObjectName(QStringLiteral("OKButton1"));
  OKButton1->setDefault(true);
  DeleteButton1 = new QPushButton(QStringLiteral("Delete This Parameter"), this);
  DeleteButton1->setObjectName(QStringLiteral("DeleteButton1"));
  buttons->addWidget(OKButton1);
  buttons->addWidget(DeleteButton1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKButton1, &QPushButton::clicked, this, &TInspector::OKButton1Click);
  connect(DeleteButton1, &QPushButton::clicked, this, &TInspector::DeleteButton1Click);
  // Only the operator's choice changes the entry; the refresh sets the box without a signal.
  connect(DispFormatCBox, &QComboBox::activated, this, &TInspector::DispFormatCBoxChange);

  refresher_.setInterval(kRefreshMs);
  connect(&refresher_, &QTimer::timeout, this, &TInspector::ASCBDInspect);
  MainWindowHooks.inspectorGadget = InspectorGadget;
}

TInspector::~TInspector() {
  refresher_.stop();
  MainWindowHooks.inspectorGadget = nullptr;
  if (Inspector == this) Inspector = nullptr;
}

QWidget* TInspector::BuildDescription() {
  auto* box = new QGroupBox(QStringLiteral("Parameter"), this);
  auto* grid = new QGridLayout(box);
  AddFields(*grid, box, kInspectorFieldRows, kFieldPlaces, fields_, 18);
  LByteValue = new QLabel(Latin1(kByteValueLabel), box);
  LByteValue->setObjectName(QStringLiteral("LByteValue"));
  ByteValueCBox = new QComboBox(box);
  ByteValueCBox->setObjectName(QStringLiteral("ByteValueCBox"));
  ByteValueCBox->setMinimumContentsLength(22);
  LDispFormat = new QLabel(Latin1(kDisplayFormatLabel), box);
  LDispFormat->setObjectName(QStringLiteral("LDispFormat"));
  DispFormatCBox = new QComboBox(box);
  DispFormatCBox->setObjectName(QStringLiteral("DispFormatCBox"));
  for (const std::string_view item : kDisplayFormatItems) DispFormatCBox->addItem(Latin1(item));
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
  AddFields(*grid, box, kInspectorLiveRows, kLivePlaces, live_, 34);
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
  for (QWidget* hidden : {static_cast<QWidget*>(ByteValueCBox), static_cast<QWidget*>(LByteValue),
                          static_cast<QWidget*>(LDispFormat), static_cast<QWidget*>(DispFormatCBox)}) {
    hidden->hide();
  }
  deleteOnClose_ = false;
  OKButton1->setFocus();
  state_.Show();
  ASCBDInspect();
  refresher_.start();
}

void TInspector::ASCBDInspect() {
  const std::optional<InspectorRefresh> refresh = state_.UpdateInspectorFields();
  if (!refresh) return;
  if (refresh->description) ShowDescription(*refresh->description);
  ShowLiveTexts(refresh->live);
}

void TInspector::ShowDescription(const InspectorDescription& description) {
  for (std::size_t i = 0; i < kInspectorFields; ++i) SetEditText(*fields_[i], description.fields[i]);
  LDispFormat->setVisible(description.formatShown);
  DispFormatCBox->setVisible(description.formatShown);
  {
    const QSignalBlocker blocker(DispFormatCBox);
    DispFormatCBox->setCurrentIndex(description.formatIndex);
  }
  LByteValue->setVisible(description.bytesShown);
  ByteValueCBox->setVisible(description.bytesShown);
  ByteValueCBox->clear();
  for (const std::string& item : description.byteItems) ByteValueCBox->addItem(Latin1(item));
  if (ByteValueCBox->count() > 0) ByteValueCBox->setCurrentIndex(0);
}

void TInspector::ShowLiveTexts(const InspectorLiveTexts& live) {
  for (std::size_t i = 0; i < kInspectorLiveFields; ++i) SetEditText(*live_[i], live[i]);
  LiveEdit(InspectorLiveField::Value)->repaint();
}

void TInspector::OKButton1Click() {
  KeepInspectedParameter = 1;
  close();
}

void TInspector::DeleteButton1Click() {
  KeepInspectedParameter = 0;
  close();
}

bool TInspector::FormCloseQuery() {
  switch (AskToDeleteInspectedParameter()) {
    case InspectorCloseAnswer::Stay: return false;
    case InspectorCloseAnswer::Close: deleteOnClose_ = false; return true;
    case InspectorCloseAnswer::CloseAndDelete: deleteOnClose_ = true; return true;
  }
  return true;
}

void TInspector::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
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
  if (MainForm != nullptr && state_.DispFormatCBoxChange(index, *MainForm)) return;
  // Refused: the next refresh describes the entry on the row again, its own format in the box.
  state_.Show();
}

}  // namespace cvx
