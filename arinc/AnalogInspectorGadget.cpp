#include "arinc/AnalogInspectorGadget.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "arinc/AnalogWindowEdits.h"
#include "ui/InspectorPeers.h"
#include "ui/MainFormAccess.h"

namespace cvx {

TAnalogInspectorForm* AnalogInspectorForm = nullptr;

QWidget* CreateAnalogInspectorForm() {
  AnalogInspectorForm = new TAnalogInspectorForm();
  return AnalogInspectorForm;
}

namespace {

// The channel map's texts are 8-bit Windows-1252, shown through Latin-1.
QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Where each field sits in its box: grid row, label column (its edit follows) and the columns the edit
// spans.
struct Place {
  int row, column, span;
};
constexpr std::array<Place, kAnalogInspectorFields> kFieldPlaces = {{
    {0, 0, 5},  // Name
    {1, 0, 5},  // Description
    {2, 0, 5},  // TreePath
    {3, 0, 1},  // DataType
    {3, 2, 1},  // Size
    {3, 4, 1},  // Units
    {4, 0, 1},  // MinScale
    {4, 2, 1},  // MaxScale
    {4, 4, 1},  // Resolution
    {5, 0, 1},  // BusRate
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

void AddField(QGridLayout& grid, QWidget* parent, std::string_view label, QLineEdit* edit, const Place& place) {
  grid.addWidget(new QLabel(Latin1(label), parent), place.row, place.column);
  grid.addWidget(edit, place.row, place.column + 1, 1, place.span);
}

}  // namespace

TAnalogInspectorForm::TAnalogInspectorForm() {
  setObjectName(QStringLiteral("AnalogInspectorForm"));
  setWindowTitle(Latin1(kAnalogInspectorCaption));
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
  connect(OKButton1, &QPushButton::clicked, this, &TAnalogInspectorForm::OKButton1Click);
  connect(DeleteButton1, &QPushButton::clicked, this, &TAnalogInspectorForm::DeleteButton1Click);
  InspectorPeers.showAnalogInspector = ShowAnalogInspector;
}

TAnalogInspectorForm::~TAnalogInspectorForm() {
  refresher_.reset();
  if (InspectorPeers.showAnalogInspector == ShowAnalogInspector) InspectorPeers.showAnalogInspector = nullptr;
  if (AnalogInspectorForm == this) AnalogInspectorForm = nullptr;
}

QWidget* TAnalogInspectorForm::BuildDescription() {
  auto* box = new QGroupBox(QStringLiteral("Parameter"), this);
  auto* grid = new QGridLayout(box);
  for (std::size_t i = 0; i < kAnalogInspectorFields; ++i) {
    const Place& place = kFieldPlaces[i];
    fields_[i] = ReadOnlyEdit(box, kInspectorFieldRows[i].editName, place.span > 1 ? 36 : 18);
    AddField(*grid, box, kInspectorFieldRows[i].label, fields_[i], place);
  }
  return box;
}

QWidget* TAnalogInspectorForm::BuildLiveFields() {
  auto* box = new QGroupBox(QStringLiteral("Current Data"), this);
  auto* grid = new QGridLayout(box);
  for (std::size_t i = 0; i < kInspectorLiveFields; ++i) {
    live_[i] = ReadOnlyEdit(box, kAnalogLiveEditNames[i], 34);
    AddField(*grid, box, kInspectorLiveRows[i].label, live_[i], kLivePlaces[i]);
  }
  return box;
}

void TAnalogInspectorForm::ShowAnalogInspector(std::int32_t entry) {
  TAnalogInspectorForm* form = AnalogInspectorForm;
  if (form == nullptr) return;
  form->entry_ = entry;
  if (!form->isVisible()) {
    form->show();
    return;
  }
  form->FormShow();
  form->raise();
  form->activateWindow();
}

void TAnalogInspectorForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TAnalogInspectorForm::FormShow() {
  const AnalogInspectorDescription description = state_.FormShow(entry_);
  for (std::size_t i = 0; i < kAnalogInspectorFields; ++i) ShowChangedText(*fields_[i], Latin1(description[i]));
  deleteOnClose_ = false;
  OKButton1->setFocus();
  refresher_ = std::make_unique<AnalogInspThread>(*this);
  refresher_->UpdateInspector();
}

void TAnalogInspectorForm::ShowLiveTexts(const InspectorLiveTexts& live) {
  for (std::size_t i = 0; i < kInspectorLiveFields; ++i) ShowChangedText(*live_[i], Latin1(live[i]));
  LiveEdit(InspectorLiveField::Value)->repaint();
}

void TAnalogInspectorForm::OKButton1Click() {
  KeepInspectedParameter = 1;
  close();
}

void TAnalogInspectorForm::DeleteButton1Click() {
  KeepInspectedParameter = 0;
  close();
}

bool TAnalogInspectorForm::FormCloseQuery() {
  switch (AskToDeleteInspectedParameter()) {
    case InspectorCloseAnswer::Stay: return false;
    case InspectorCloseAnswer::Close: deleteOnClose_ = false; return true;
    case InspectorCloseAnswer::CloseAndDelete: deleteOnClose_ = true; return true;
  }
  return true;
}

void TAnalogInspectorForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  refresher_.reset();
  // The flag is the three inspectors' own: another's close box must not ask about a delete asked here.
  KeepInspectedParameter = 1;
  event->accept();
  if (!deleteOnClose_) return;
  deleteOnClose_ = false;
  if (state_.DeleteInspectedEntry()) {
    if (MainFormAccess* main = MainFormLink()) main->RepaintVisibleGridRows();
  }
}

}  // namespace cvx
