#include "transmit/windows/ASCBParamTxForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/LastSettings.h"
#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/WindowControls.h"
#include "transmit/windows/ParamTxGridModel.h"
#include "ui/MainFormAccess.h"
#include "ui/WaitCursor.h"
#include "ui/tree/DataSourceTree.h"

namespace cvx {

namespace {

constexpr int kRefreshMs = 100;
// The Status column's width, and the room its longest text needs besides the text itself.
constexpr double kStatusColumnWidth = 65;
constexpr int kCellMargins = 10;

// An 8-bit Windows-1252 text of what the operator typed.
std::string Ansi(const QString& text) { return NodeText(text.toStdString()); }

// The destination list fills itself again each time it drops down.
class DestinationComboBox final : public QComboBox {
 public:
  DestinationComboBox(QWidget* parent, std::function<void()> dropDown)
      : QComboBox(parent), dropDown_(std::move(dropDown)) {}
  void showPopup() override {
    dropDown_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> dropDown_;
};

template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  return control;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  return Named(new QPushButton(QString::fromLatin1(text), parent), name);
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* text) {
  return Named(new QCheckBox(QString::fromLatin1(text), parent), name);
}

bool Inside(const QWidget* widget, const QWidget* area) {
  return widget != nullptr && (widget == area || area->isAncestorOf(widget));
}

}  // namespace

ASCBParamTxDisplayThread::ASCBParamTxDisplayThread(TASCBParamTxForm1& window) : timer_(new QTimer(&window)) {
  QObject::connect(timer_, &QTimer::timeout, &window, [&window] { window.UpdateCurrentValues(); });
  timer_->start(kRefreshMs);
}

ASCBParamTxDisplayThread::~ASCBParamTxDisplayThread() { delete timer_; }

TASCBParamTxForm1::TASCBParamTxForm1(int bus, QWidget* owner)
    : QMainWindow((LastSettings.MiscFlags & kMiscOwnTaskbarParamTx) != 0 ? nullptr : owner) {
  setObjectName(QStringLiteral("ASCBParamTxForm%1").arg(bus));
  setWindowTitle(bus == 0 ? QStringLiteral("ASCB Bus 0 Parameter Transmit Form")
                          : QStringLiteral("ASCB Bus 1 Parameter Transmit Form"));
  // The main window's close ends the program whether or not this window is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  model_ = new ParamTxGridModel(logic_, this);
  BuildMenus();
  setCentralWidget(BuildControls());
  ConnectControls();
  UdpPortEdit->setText(bus == 0 ? QStringLiteral("51100") : QStringLiteral("51200"));
  resize(static_cast<int>(std::lround(600 * ColumnScale())) + 40, 640);
  ShowRunState();
}

TASCBParamTxForm1::~TASCBParamTxForm1() {
  QObject::disconnect(focusConnection_);
  display_.reset();
  logic_.StopButtonClick();
  // The view lets go of the model before the logic the model reads goes.
  ChannelGrid->setModel(nullptr);
}

void TASCBParamTxForm1::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  LoadFile1 = file->addAction(QStringLiteral("Load File"));
  SaveFile1 = file->addAction(QStringLiteral("Save File"));
  Exit1 = file->addAction(QStringLiteral("Exit"));
  QMenu* import = menuBar()->addMenu(QStringLiteral("Import"));
  ImportfromCFG1 = import->addAction(QStringLiteral("Import from CFG File"));
  ImportfromMAPfile1 = import->addAction(QStringLiteral("Import from MAP file"));
}

QWidget* TASCBParamTxForm1::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* panel = new QGridLayout;
  DestIpAddrComboBox = Named(new DestinationComboBox(central, [this] { DestIpAddrComboBoxDropDown(); }),
                             "DestIpAddrComboBox");
  panel->addWidget(CaptionFor(DestIpAddrComboBox, QStringLiteral("Destination IP Address")), 0, 0);
  DestIpAddrComboBox->setEditable(true);
  NameEditableText(*DestIpAddrComboBox, QStringLiteral("Destination IP Address"));
  DestIpAddrComboBox->setInsertPolicy(QComboBox::NoInsert);
  panel->addWidget(DestIpAddrComboBox, 0, 1, 1, 3);
  UdpPortEdit = Named(new QLineEdit(central), "UdpPortEdit");
  panel->addWidget(CaptionFor(UdpPortEdit, QStringLiteral("Base Destination UDP Port ")), 1, 0);
  UdpPortEdit->setFixedWidth(64);
  panel->addWidget(UdpPortEdit, 1, 1);
  DgramCntEdit = Named(new QLineEdit(QStringLiteral("0"), central), "DgramCntEdit");
  panel->addWidget(CaptionFor(DgramCntEdit, QStringLiteral("Datagrams Sent")), 1, 2, Qt::AlignRight);
  DgramCntEdit->setReadOnly(true);
  DgramCntEdit->setFixedWidth(90);
  panel->addWidget(DgramCntEdit, 1, 3);
  panel->setColumnStretch(2, 1);
  layout->addLayout(panel);

  auto* buttons = new QHBoxLayout;
  StartButton = Button(central, "StartButton", "Start");
  StopButton = Button(central, "StopButton", "Stop");
  ExitButton = Button(central, "ExitButton", "Exit");
  ClearButton = Button(central, "ClearButton", "Clear");
  LoadButton = Button(central, "LoadButton", "Load File");
  SaveButton = Button(central, "SaveButton", "Save File");
  for (QPushButton* button : {StartButton, StopButton, ExitButton, ClearButton, LoadButton, SaveButton}) {
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  HideEmptyCheckBox = CheckBox(central, "HideEmptyCheckBox", "Hide Empty Channels");
  buttons->addWidget(HideEmptyCheckBox);
  layout->addLayout(buttons);

  auto* search = new QGroupBox(QStringLiteral("Search"), central);
  auto* searchGrid = new QGridLayout(search);
  MatchStringEdit = Named(new QLineEdit(search), "MatchStringEdit");
  searchGrid->addWidget(CaptionFor(MatchStringEdit, QStringLiteral("Match String")), 0, 0);
  searchGrid->addWidget(MatchStringEdit, 0, 1, 1, 2);
  SearchChannelCheckBox = CheckBox(search, "SearchChannelCheckBox", "Search Channel");
  SearchNameCheckBox = CheckBox(search, "SearchNameCheckBox", "Search Parameter Name");
  NextButton = Button(search, "NextButton", "Go To Next");
  searchGrid->addWidget(SearchChannelCheckBox, 1, 0);
  searchGrid->addWidget(SearchNameCheckBox, 1, 1);
  searchGrid->addWidget(NextButton, 1, 2);
  layout->addWidget(search);

  BuildGrid();
  ChannelGrid->setParent(central);
  layout->addWidget(ChannelGrid, 1);
  return central;
}

void TASCBParamTxForm1::BuildGrid() {
  ChannelGrid = Named(new QTableView, "ChannelGrid");
  ChannelGrid->setModel(model_);
  ChannelGrid->verticalHeader()->hide();
  ChannelGrid->verticalHeader()->setDefaultSectionSize(ChannelGrid->fontMetrics().height() + 6);
  QHeaderView* titles = ChannelGrid->horizontalHeader();
  titles->setHighlightSections(false);
  // Titles longer than their columns take a second line.
  titles->setDefaultAlignment(Qt::AlignCenter | static_cast<Qt::Alignment>(Qt::TextWordWrap));
  titles->setMinimumHeight(2 * titles->fontMetrics().height() + 8);
  ChannelGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ChannelGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  StatusComboBox = CellList("StatusComboBox", kParamTxStatusTexts);
  TypeComboBox = CellList("TypeComboBox", kParamTxTypeTexts);
  ChannelGrid->installEventFilter(this);
  ChannelGrid->viewport()->installEventFilter(this);
}

QComboBox* TASCBParamTxForm1::CellList(const char* name, std::span<const std::string_view> texts) {
  auto* list = Named(new QComboBox(ChannelGrid->viewport()), name);
  for (const std::string_view text : texts) list->addItem(Latin1Text(text));
  // The empty item clears the cell.
  list->addItem(QString());
  list->hide();
  return list;
}

void TASCBParamTxForm1::ConnectControls() {
  connect(StartButton, &QPushButton::clicked, this, &TASCBParamTxForm1::StartButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TASCBParamTxForm1::StopButtonClick);
  connect(ExitButton, &QPushButton::clicked, this, &TASCBParamTxForm1::ExitButtonClick);
  connect(ClearButton, &QPushButton::clicked, this, &TASCBParamTxForm1::ClearButtonClick);
  connect(LoadButton, &QPushButton::clicked, this, &TASCBParamTxForm1::LoadButtonClick);
  connect(SaveButton, &QPushButton::clicked, this, &TASCBParamTxForm1::SaveButtonClick);
  connect(NextButton, &QPushButton::clicked, this, &TASCBParamTxForm1::NextButtonClick);
  connect(HideEmptyCheckBox, &QCheckBox::clicked, this, &TASCBParamTxForm1::HideEmptyCheckBoxClick);
  connect(LoadFile1, &QAction::triggered, this, &TASCBParamTxForm1::LoadButtonClick);
  connect(SaveFile1, &QAction::triggered, this, &TASCBParamTxForm1::SaveButtonClick);
  connect(Exit1, &QAction::triggered, this, &TASCBParamTxForm1::ExitButtonClick);
  connect(ImportfromCFG1, &QAction::triggered, this, &TASCBParamTxForm1::ImportfromCFG1Click);
  connect(ImportfromMAPfile1, &QAction::triggered, this, &TASCBParamTxForm1::ImportfromMAPfile1Click);
  connect(StatusComboBox, &QComboBox::activated, this, &TASCBParamTxForm1::StatusComboBoxChange);
  connect(TypeComboBox, &QComboBox::activated, this, &TASCBParamTxForm1::TypeComboBoxChange);
  connect(ChannelGrid, &QTableView::clicked, this, &TASCBParamTxForm1::ChannelGridClick);
  connect(ChannelGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    HideLists();
    PushRememberedRow();
  });
  // Enter in a cell's editor: the edit is in the cell, then it goes to the transmission.
  connect(ChannelGrid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            if (hint == QAbstractItemDelegate::SubmitModelCache) PushRememberedRow();
          });
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (Inside(old, ChannelGrid) && !Inside(now, ChannelGrid)) PushRememberedRow();
  });
  for (QScrollBar* bar : {ChannelGrid->verticalScrollBar(), ChannelGrid->horizontalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, [this] { HideLists(); });
  }
}

void TASCBParamTxForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
  FormResize();
}

void TASCBParamTxForm1::hideEvent(QHideEvent* event) {
  PushRememberedRow();
  HideLists();
  QMainWindow::hideEvent(event);
}

bool TASCBParamTxForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ChannelGrid->viewport() && event->type() == QEvent::Resize) FormResize();
  if (watched == ChannelGrid && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) PushRememberedRow();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TASCBParamTxForm1::FormShow() {
  if (ChosenDestination() < 0 && DestIpAddrComboBox->currentText().isEmpty()) DestIpAddrComboBoxDropDown();
}

void TASCBParamTxForm1::DestIpAddrComboBoxDropDown() {
  const QString shown = DestIpAddrComboBox->currentText();
  DestIpAddrComboBox->clear();
  for (const std::string& item : logic_.FillDestinationList()) DestIpAddrComboBox->addItem(Latin1Text(item));
  if (shown.isEmpty()) {
    DestIpAddrComboBox->setCurrentIndex(0);
    return;
  }
  // What was chosen or typed stays, chosen again when it is still in the list.
  DestIpAddrComboBox->setCurrentIndex(DestIpAddrComboBox->findText(shown));
  DestIpAddrComboBox->setEditText(shown);
}

int TASCBParamTxForm1::ChosenDestination() const {
  return DestIpAddrComboBox->findText(DestIpAddrComboBox->currentText(), Qt::MatchExactly);
}

double TASCBParamTxForm1::ColumnScale() const {
  const int needed = ChannelGrid->fontMetrics().horizontalAdvance(QStringLiteral("Stale/Corrupt")) + kCellMargins;
  return std::max(1.0, needed / kStatusColumnWidth);
}

void TASCBParamTxForm1::FormResize() {
  const double scale = ColumnScale();
  const std::array<int, kParamTxColumns> widths =
      ParamTxColumnWidths(static_cast<int>(ChannelGrid->viewport()->width() / scale));
  for (int column = 0; column < kParamTxColumns; ++column) {
    ChannelGrid->horizontalHeader()->resizeSection(
        column, static_cast<int>(std::lround(widths[static_cast<std::size_t>(column)] * scale)));
  }
  HideLists();
}

bool TASCBParamTxForm1::FileStep(const std::optional<std::string>& path,
                                 const std::function<std::string(const std::string&)>& step) {
  if (!path) return false;
  std::string error;
  {
    WaitCursor wait;
    error = step(*path);
  }
  Report(error);
  return error.empty();
}

void TASCBParamTxForm1::LoadButtonClick() {
  if (logic_.Running()) return;
  if (FileStep(AppDialogs().OpenFile(ParameterFileRequest()),
               [this](const std::string& path) { return logic_.LoadParameterFile(path); })) {
    ShowReplacedRows();
  }
}

void TASCBParamTxForm1::SaveButtonClick() {
  FileStep(AppDialogs().SaveFile(ParameterFileRequest()),
           [this](const std::string& path) { return logic_.SaveParameterFile(path); });
}

void TASCBParamTxForm1::Import(const FileDialogRequest& request,
                               std::string (ParamTxFormLogic::*import)(const std::string&)) {
  const std::string refusal = logic_.ImportRefusal();
  if (!refusal.empty()) return Report(refusal);
  if (FileStep(AppDialogs().OpenFile(request), [&](const std::string& path) { return (logic_.*import)(path); })) {
    ShowReplacedRows();
  }
}

void TASCBParamTxForm1::ImportfromCFG1Click() { Import(ZebImportRequest(), &ParamTxFormLogic::ImportZebConfigFile); }
void TASCBParamTxForm1::ImportfromMAPfile1Click() { Import(MapImportRequest(), &ParamTxFormLogic::ImportMapFile); }

void TASCBParamTxForm1::ClearButtonClick() {
  const std::string error = logic_.ClearButtonClick();
  if (!error.empty()) return Report(error);
  model_->RowsReplaced();
  HideEmptyCheckBox->setChecked(false);
  HideLists();
}

void TASCBParamTxForm1::ShowReplacedRows() {
  model_->RowsReplaced();
  HideEmptyCheckBox->setChecked(logic_.Grid().EmptyRowsHidden());
  HideLists();
  ChannelGrid->scrollToTop();
}

void TASCBParamTxForm1::StartButtonClick() {
  display_.reset();
  std::string error;
  {
    WaitCursor wait;
    error = logic_.StartButtonClick(UdpPortEdit->text().toStdString(), Ansi(DestIpAddrComboBox->currentText()),
                                    ChosenDestination());
  }
  if (logic_.Running()) display_ = std::make_unique<ASCBParamTxDisplayThread>(*this);
  ShowRunState();
  Report(error);
}

void TASCBParamTxForm1::StopButtonClick() {
  display_.reset();
  logic_.StopButtonClick();
  ShowRunState();
}

void TASCBParamTxForm1::ExitButtonClick() { close(); }

void TASCBParamTxForm1::ShowRunState() {
  const bool running = logic_.Running();
  StartButton->setEnabled(!running);
  DestIpAddrComboBox->setEnabled(!running);
  UdpPortEdit->setEnabled(!running);
  LoadButton->setEnabled(!running);
  LoadFile1->setEnabled(!running);
  if (running) TypeComboBox->hide();
}

void TASCBParamTxForm1::ChannelGridClick(const QModelIndex& index) {
  HideLists();
  QComboBox* list = nullptr;
  if (index.column() == kStatusColumn) list = StatusComboBox;
  if (index.column() == kTypeColumn && !logic_.Running()) list = TypeComboBox;
  if (list == nullptr) return;
  list->setGeometry(ChannelGrid->visualRect(index));
  // No item is chosen when none equals the cell; an empty cell has the empty item.
  list->setCurrentIndex(list->findText(index.data().toString(), Qt::MatchExactly));
  list->show();
  list->raise();
}

void TASCBParamTxForm1::ChooseFromList(QComboBox* list, int item) {
  const QModelIndex current = ChannelGrid->currentIndex();
  if (!current.isValid() || item < 0) return;
  const int row = ParamTxGridModel::GridRow(current.row());
  const std::string text = Ansi(list->itemText(item));
  if (list == StatusComboBox) {
    const std::string error = logic_.StatusComboBoxChange(row, text);
    model_->CellChanged(row, kStatusColumn);
    Report(error);
  } else {
    logic_.TypeComboBoxChange(row, text);
    model_->CellChanged(row, kTypeColumn);
  }
}

void TASCBParamTxForm1::StatusComboBoxChange(int item) { ChooseFromList(StatusComboBox, item); }
void TASCBParamTxForm1::TypeComboBoxChange(int item) { ChooseFromList(TypeComboBox, item); }

void TASCBParamTxForm1::PushRememberedRow() { Report(logic_.PushRememberedRow()); }

void TASCBParamTxForm1::NextButtonClick() {
  const int row = logic_.NextButtonClick(Ansi(MatchStringEdit->text()), SearchChannelCheckBox->isChecked(),
                                         SearchNameCheckBox->isChecked(), TopRow());
  if (row == 0) return;
  ChannelGrid->scrollTo(model_->index(ParamTxGridModel::ModelRow(row), kChnColumn), QAbstractItemView::PositionAtTop);
}

void TASCBParamTxForm1::HideEmptyCheckBoxClick() {
  const std::string error = logic_.HideEmptyCheckBoxClick(HideEmptyCheckBox->isChecked());
  model_->RowsReplaced();
  HideLists();
  Report(error);
}

void TASCBParamTxForm1::UpdateCurrentValues() {
  const ParamTxFormLogic::RowRange rows = logic_.UpdateCurrentValues(TopRow(), VisibleRows());
  model_->CurrentValuesChanged(rows.first, rows.last);
  DgramCntEdit->setText(Latin1Text(logic_.DatagramCountText()));
}

int TASCBParamTxForm1::TopRow() const {
  const int modelRow = ChannelGrid->rowAt(0);
  return modelRow < 0 ? 1 : ParamTxGridModel::GridRow(modelRow);
}

int TASCBParamTxForm1::VisibleRows() const {
  return ChannelGrid->viewport()->height() / std::max(1, ChannelGrid->verticalHeader()->defaultSectionSize());
}

void TASCBParamTxForm1::HideLists() {
  StatusComboBox->hide();
  TypeComboBox->hide();
}

void TASCBParamTxForm1::Report(const std::string& error) {
  if (!error.empty()) ShowError(error, std::string(kParamTxCaption));
}

namespace {

// Guarded: a window owned by the main window goes with it.
std::array<QPointer<TASCBParamTxForm1>, 2> windows;

}  // namespace

void ShowASCBParamTxForm1(int bus) {
  QPointer<TASCBParamTxForm1>& window = windows[static_cast<std::size_t>(bus)];
  if (window.isNull()) {
    window = new TASCBParamTxForm1(bus, MainFormWidget());
  }
  ShowModeless(window);
}

TASCBParamTxForm1* ASCBParamTxForm1(int bus) { return windows[static_cast<std::size_t>(bus)].data(); }

void FreeASCBParamTxForms1() {
  for (QPointer<TASCBParamTxForm1>& window : windows) delete window.data();
}

}  // namespace cvx
