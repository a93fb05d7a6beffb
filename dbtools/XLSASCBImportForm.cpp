#include "dbtools/XLSASCBImportForm.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TXLSASCBImportForm> XLSASCBImportForm(CreateXLSASCBImportForm);

QWidget* CreateXLSASCBImportForm() {
  XLSASCBImportForm = new TXLSASCBImportForm();
  return XLSASCBImportForm;
}

void InstallXLSASCBImportCommands() {
  WindowCommands.loadEhmExport = LoadEHMExportXLSFormattoMAP1Click;
}

void LoadEHMExportXLSFormattoMAP1Click() { ShowModeless(XLSASCBImportForm); }

// The shown records of the sheet, read through the logic; texts are UTF-8 as the sheet gives them.
class EhmSheetModel final : public QAbstractTableModel {
 public:
  EhmSheetModel(XlsAscbImportLogic& logic, QObject* parent) : QAbstractTableModel(parent), logic_(logic) {}

  void Reset() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : logic_.RecordCount();
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : logic_.FieldCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return QString::fromStdString(logic_.CellText(index.row(), index.column()));
  }
  // The narrow columns of the layout cut their titles; the whole title shows as the header's tip.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return QString::fromStdString(logic_.FieldName(section));
  }

 private:
  XlsAscbImportLogic& logic_;
};

namespace {

const QColor kSkyBlue(166, 202, 240);

QLineEdit* CountEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFixedWidth(90);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

QFrame* Panel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setAutoFillBackground(true);
  return panel;
}

void SetPanelColour(QFrame* panel, PanelColour colour) {
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour == PanelColour::SkyBlue
                                        ? kSkyBlue
                                        : panel->parentWidget()->palette().color(QPalette::Window));
  panel->setPalette(palette);
}

}  // namespace

TXLSASCBImportForm::TXLSASCBImportForm() {
  setObjectName(QStringLiteral("XLSASCBImportForm"));
  setWindowTitle(QStringLiteral("ASCB Excel Import Form"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Importing Microsoft Excel *.xls  or *.xlsx ASCB EHM Export file "), this);
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  heading->setFont(headingFont);
  layout->addWidget(heading);
  layout->addWidget(MakeImportPanel());
  layout->addWidget(MakeFilterPanel());
  layout->addWidget(MakeSelectionRow());
  MakeGrid();
  layout->addWidget(XLS_IMPORT_DBGrid, 1);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setTextVisible(false);
  layout->addWidget(ProgressBar);
  resize(1100, 620);
  logic_.changed = [this](bool rowsChanged) { ShowView(rowsChanged); };
  ShowView(true);
  InstallXLSASCBImportCommands();
}

TXLSASCBImportForm::~TXLSASCBImportForm() {
  // The view lets go of the model before the logic the model reads goes.
  XLS_IMPORT_DBGrid->setModel(nullptr);
  WindowCommands.loadEhmExport = nullptr;
  logic_.changed = nullptr;
  if (XLSASCBImportForm == this) XLSASCBImportForm = nullptr;
}

QWidget* TXLSASCBImportForm::MakeImportPanel() {
  ImportXLSPanel = Panel(this, "ImportXLSPanel");
  auto* row = new QHBoxLayout(ImportXLSPanel);
  OpenExcelASCBFileButton = Button(ImportXLSPanel, "OpenExcelASCBFileButton", QStringLiteral("Open ASCB Excel Import"));
  ImportedParmatersEdit = CountEdit(ImportXLSPanel, "ImportedParmatersEdit");
  row->addWidget(OpenExcelASCBFileButton);
  row->addStretch();
  row->addWidget(CaptionFor(ImportedParmatersEdit, QStringLiteral("Imported Parameters:")));
  row->addWidget(ImportedParmatersEdit);
  connect(OpenExcelASCBFileButton, &QPushButton::clicked, this, [this] { logic_.OpenExcelASCBFileButtonClick(); });
  return ImportXLSPanel;
}

QWidget* TXLSASCBImportForm::MakeFilterPanel() {
  FilterPanel = Panel(this, "FilterPanel");
  auto* row = new QHBoxLayout(FilterPanel);
  ApplyFilterButton = Button(FilterPanel, "ApplyFilterButton", QStringLiteral("Apply Filter"));
  FilterEdit = new QLineEdit(FilterPanel);
  FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
  FilterEdit->setMinimumWidth(200);
  // No caption stands beside it: the buttons on either side say what it is for.
  FilterEdit->setAccessibleName(QStringLiteral("Filter"));
  FunctionCheckBox = new QCheckBox(QStringLiteral("Function"), FilterPanel);
  FunctionCheckBox->setObjectName(QStringLiteral("FunctionCheckBox"));
  NameCheckBox = new QCheckBox(QStringLiteral("Parameter"), FilterPanel);
  NameCheckBox->setObjectName(QStringLiteral("NameCheckBox"));
  DescriptionCheckBox = new QCheckBox(QStringLiteral("Description"), FilterPanel);
  DescriptionCheckBox->setObjectName(QStringLiteral("DescriptionCheckBox"));
  ClearFilterButton = Button(FilterPanel, "ClearFilterButton", QStringLiteral("Clear Filter"));
  FilteredRecordCountEdit = CountEdit(FilterPanel, "FilteredRecordCountEdit");
  row->addWidget(ApplyFilterButton);
  row->addWidget(FilterEdit);
  row->addWidget(FunctionCheckBox);
  row->addWidget(NameCheckBox);
  row->addWidget(DescriptionCheckBox);
  row->addWidget(ClearFilterButton);
  row->addStretch();
  row->addWidget(CaptionFor(FilteredRecordCountEdit, QStringLiteral("Filtered Records:")));
  row->addWidget(FilteredRecordCountEdit);
  connect(ApplyFilterButton, &QPushButton::clicked, this, [this] {
    TakeControls();
    logic_.ApplyFilterButtonClick();
    ShowFilterText();
  });
  connect(ClearFilterButton, &QPushButton::clicked, this, [this] { logic_.ClearFilterButtonClick(); });
  return FilterPanel;
}

QWidget* TXLSASCBImportForm::MakeSelectionRow() {
  auto* rowWidget = new QWidget(this);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  FilteredMessage = new QLabel(QStringLiteral("(FILTERED)"), rowWidget);
  FilteredMessage->setObjectName(QStringLiteral("FilteredMessage"));
  FilteredMessage->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  SelectALL = Button(rowWidget, "SelectALL", QStringLiteral("Select ALL"));
  ImportSelected = Button(rowWidget, "ImportSelected", QStringLiteral("Import Selected"));
  SelectedParameterdEdit = CountEdit(rowWidget, "SelectedParameterdEdit");
  NavigatorFirst = Button(rowWidget, "NavigatorFirst", QStringLiteral("|<"));
  NavigatorPrior = Button(rowWidget, "NavigatorPrior", QStringLiteral("<"));
  NavigatorNext = Button(rowWidget, "NavigatorNext", QStringLiteral(">"));
  NavigatorLast = Button(rowWidget, "NavigatorLast", QStringLiteral(">|"));
  for (QPushButton* button : {NavigatorFirst, NavigatorPrior, NavigatorNext, NavigatorLast}) button->setFixedWidth(36);
  row->addWidget(NavigatorFirst);
  row->addWidget(NavigatorPrior);
  row->addWidget(NavigatorNext);
  row->addWidget(NavigatorLast);
  row->addSpacing(16);
  row->addWidget(FilteredMessage);
  row->addStretch();
  row->addWidget(SelectALL);
  row->addWidget(ImportSelected);
  row->addWidget(CaptionFor(SelectedParameterdEdit, QStringLiteral("Selected:")));
  row->addWidget(SelectedParameterdEdit);
  connect(SelectALL, &QPushButton::clicked, this, [this] {
    logic_.SelectALLClick();
    XLS_IMPORT_DBGrid->selectAll();
  });
  connect(ImportSelected, &QPushButton::clicked, this, [this] { logic_.ImportSelectedClick(); });
  const std::pair<QPushButton*, void (XlsAscbImportLogic::*)()> moves[] = {
      {NavigatorFirst, &XlsAscbImportLogic::First}, {NavigatorPrior, &XlsAscbImportLogic::Prior},
      {NavigatorNext, &XlsAscbImportLogic::Next}, {NavigatorLast, &XlsAscbImportLogic::Last}};
  for (const auto& [button, move] : moves) {
    connect(button, &QPushButton::clicked, this, [this, move = move] {
      (logic_.*move)();
      ShowCurrentRecord();
    });
  }
  return rowWidget;
}

void TXLSASCBImportForm::MakeGrid() {
  XLS_IMPORT_DBGrid = new QTableView(this);
  XLS_IMPORT_DBGrid->setObjectName(QStringLiteral("XLS_IMPORT_DBGrid"));
  model_ = new EhmSheetModel(logic_, this);
  XLS_IMPORT_DBGrid->setModel(model_);
  XLS_IMPORT_DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  XLS_IMPORT_DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  XLS_IMPORT_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  XLS_IMPORT_DBGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  XLS_IMPORT_DBGrid->verticalHeader()->setDefaultSectionSize(XLS_IMPORT_DBGrid->fontMetrics().height() + 6);
  connect(XLS_IMPORT_DBGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    std::vector<int> records;
    for (const QModelIndex& row : XLS_IMPORT_DBGrid->selectionModel()->selectedRows()) records.push_back(row.row());
    logic_.SetSelectedRecords(std::move(records));
  });
}

void TXLSASCBImportForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) logic_.OnFormShow();
}

void TXLSASCBImportForm::closeEvent(QCloseEvent* event) {
  logic_.OnFormClose();
  QDialog::closeEvent(event);
}

void TXLSASCBImportForm::TakeControls() {
  XlsAscbImportView& view = logic_.View();
  view.FilterEdit = FilterEdit->text().toStdString();
  view.FunctionCheckBox = FunctionCheckBox->isChecked();
  view.NameCheckBox = NameCheckBox->isChecked();
  view.DescriptionCheckBox = DescriptionCheckBox->isChecked();
}

void TXLSASCBImportForm::ShowFilterText() {
  const QString filtered = QString::fromStdString(logic_.View().FilterEdit);
  if (FilterEdit->text() != filtered) FilterEdit->setText(filtered);
}

void TXLSASCBImportForm::ShowCurrentRecord() {
  if (logic_.RecordCount() == 0) return;
  const QModelIndex index = model_->index(logic_.CurrentRecord(), 1);
  XLS_IMPORT_DBGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  XLS_IMPORT_DBGrid->scrollTo(index);
}

void TXLSASCBImportForm::ShowView(bool rowsChanged) {
  const XlsAscbImportView& v = logic_.View();
  SetPanelColour(ImportXLSPanel, v.ImportXLSPanel);
  SetPanelColour(FilterPanel, v.FilterPanel);
  ImportedParmatersEdit->setText(QString::fromStdString(v.ImportedParmatersEdit));
  FilteredRecordCountEdit->setText(QString::fromStdString(v.FilteredRecordCountEdit));
  FilteredMessage->setVisible(v.FilteredMessageShown);
  SelectedParameterdEdit->setText(QString::fromStdString(v.SelectedParameterdEdit));
  ProgressBar->setVisible(v.ProgressBarShown);
  ProgressBar->setRange(0, std::max(v.ProgressBarMaximum, 1));
  ProgressBar->setValue(std::min(v.ProgressBarPosition, std::max(v.ProgressBarMaximum, 1)));
  if (v.ProgressBarShown) ProgressBar->repaint();
  if (!rowsChanged) return;
  model_->Reset();
  for (int column = 0; column < model_->columnCount(); ++column) {
    XLS_IMPORT_DBGrid->setColumnWidth(column, EhmColumnWidth(column));
    XLS_IMPORT_DBGrid->setColumnHidden(column, EhmColumnHidden(column));
  }
  XLS_IMPORT_DBGrid->clearSelection();
}

}  // namespace cvx
