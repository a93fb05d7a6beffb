#include "arinc/AnalogInspectorGadget.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "arinc/A429WindowSupport.h"
#include "platform/qt/WindowEdits.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorPeers.h"

namespace cvx {

FirstUseWindow<TAnalogInspectorForm> AnalogInspectorForm(CreateAnalogInspectorForm);

QWidget* CreateAnalogInspectorForm() {
  AnalogInspectorForm = new TAnalogInspectorForm();
  return AnalogInspectorForm;
}

void InstallAnalogInspectorCommands() {
  InspectorPeers.showAnalogInspector = TAnalogInspectorForm::ShowAnalogInspector;
}

namespace {

constexpr std::array<InspectorPlace, kAnalogInspectorFields> kFieldPlaces = {{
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

}  // namespace

TAnalogInspectorForm::TAnalogInspectorForm() {
  setObjectName(QStringLiteral("AnalogInspectorForm"));
  setWindowTitle(Latin1Text(kAnalogInspectorCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildDescription());
  layout->addWidget(BuildLiveFields());
  AddInspectorButtons(*layout, this, OKButton1, DeleteButton1);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKButton1, &QPushButton::clicked, this, &TAnalogInspectorForm::OKButton1Click);
  connect(DeleteButton1, &QPushButton::clicked, this, &TAnalogInspectorForm::DeleteButton1Click);
  InstallAnalogInspectorCommands();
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
    fields_[i] = AddInspectorField(*grid, box, kInspectorFieldRows[i].label, kInspectorFieldRows[i].editName,
                                   kFieldPlaces[i], 18);
  }
  return box;
}

QWidget* TAnalogInspectorForm::BuildLiveFields() {
  auto* box = new QGroupBox(QStringLiteral("Current Data"), this);
  auto* grid = new QGridLayout(box);
  for (std::size_t i = 0; i < kInspectorLiveFields; ++i) {
    live_[i] = AddInspectorField(*grid, box, kInspectorLiveRows[i].label, kAnalogLiveEditNames[i],
                                 kInspectorLivePlaces[i], 34);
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
  for (std::size_t i = 0; i < kAnalogInspectorFields; ++i) ShowChangedText(*fields_[i], Latin1Text(description[i]));
  deleteOnClose_ = false;
  OKButton1->setFocus();
  refresher_ = std::make_unique<AnalogInspThread>(*this);
  refresher_->UpdateInspector();
}

void TAnalogInspectorForm::ShowLiveTexts(const InspectorLiveTexts& live) { ShowInspectorLiveTexts(live_, live); }

void TAnalogInspectorForm::OKButton1Click() {
  KeepInspectedParameter = 1;
  close();
}

void TAnalogInspectorForm::DeleteButton1Click() {
  KeepInspectedParameter = 0;
  close();
}

bool TAnalogInspectorForm::FormCloseQuery() { return InspectorMayClose(deleteOnClose_); }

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
  if (state_.DeleteInspectedEntry()) RepaintMainGrid();
}

}  // namespace cvx
