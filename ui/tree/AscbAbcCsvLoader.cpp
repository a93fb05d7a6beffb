/*
 * Connects the loader window's widgets to AscbAbcCsvLoaderLogic. A click on the button goes to the
 * logic, which calls the changed hook at each step; ShowLogic then copies the progress to the bar
 * and the box and resets the grid if the definition is another one. The grid's model stores no
 * texts and asks the logic for each cell. The constructor installs the hook and the menu command,
 * and the destructor takes them away.
 */
#include "ui/tree/AscbAbcCsvLoader.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"
#include "ui/StringGridView.h"

namespace cvx {

FirstUseWindow<TASCB_ABC_CSV_loader> ASCB_ABC_CSV_loader(CreateASCB_ABC_CSV_loader);

QWidget* CreateASCB_ABC_CSV_loader() {
  ASCB_ABC_CSV_loader = new TASCB_ABC_CSV_loader();
  return ASCB_ABC_CSV_loader;
}

void InstallAbcCsvLoaderCommands() {
  WindowCommands.openAbcDefinitionLoader = [] { ShowModeless(ASCB_ABC_CSV_loader); };
}

// The grid's rows below its titles: the view's row r is the grid's row r + 1, each cell read from the
// definition shown when it is painted.
class AbcDefinitionGridModel final : public QAbstractTableModel {
 public:
  AbcDefinitionGridModel(const AscbAbcCsvLoaderLogic& logic, QObject* parent)
      : QAbstractTableModel(parent), logic_(logic) {}

  // The row and column counts are fixed, so the reset serves to make the view ask for its texts
  // again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // One less than the grid's rows, because row 0 holds the titles and is shown as the header. A
    // valid parent has no rows, as the table is flat.
    return parent.isValid() ? 0 : kAbcGridRows - 1;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : kAbcGridColumns;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Latin1Text(logic_.CellText(index.row() + 1, index.column()));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // Rows get no heading: the vertical header receives an empty value instead of the base class's
    // row numbers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return Latin1Text(logic_.CellText(0, section));
  }

 private:
  // Held by reference to a member of the window. Members are destroyed before the QWidget base
  // deletes its child objects, this model among them, so the model must not use it in its own
  // destruction.
  const AscbAbcCsvLoaderLogic& logic_;
};

namespace {

// Hidden controls keep their room, so the grid does not move when a load shows them.
void KeepRoomWhenHidden(QWidget& widget) {
  QSizePolicy policy = widget.sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget.setSizePolicy(policy);
}

}  // namespace

TASCB_ABC_CSV_loader::TASCB_ABC_CSV_loader() {
  setObjectName(QStringLiteral("ASCB_ABC_CSV_loader"));
  setWindowTitle(Latin1Text(kAbcLoaderCaption));
  auto* layout = new QVBoxLayout(this);
  auto* controls = new QHBoxLayout();
  LoadCSVButton = new QPushButton(Latin1Text(kAbcLoadButtonCaption), this);
  LoadCSVButton->setObjectName(QStringLiteral("LoadCSVButton"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setMinimumWidth(300);
  WorkingPanel = new QLabel(Latin1Text(kAbcWorkingText), this);
  WorkingPanel->setObjectName(QStringLiteral("WorkingPanel"));
  WorkingPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  WorkingPanel->setAlignment(Qt::AlignCenter);
  WorkingPanel->setMargin(4);
  for (QWidget* progress : std::initializer_list<QWidget*>{ProgressBar1, WorkingPanel}) {
    KeepRoomWhenHidden(*progress);
    progress->hide();
  }
  controls->addWidget(LoadCSVButton);
  controls->addWidget(ProgressBar1);
  controls->addWidget(WorkingPanel);
  controls->addStretch();
  layout->addLayout(controls);

  CSVStringGrid = new QTableView(this);
  CSVStringGrid->setObjectName(QStringLiteral("CSVStringGrid"));
  SetUpStringGridView(*CSVStringGrid);
  model_ = new AbcDefinitionGridModel(logic_, this);
  CSVStringGrid->setModel(model_);
  for (int column = 0; column < kAbcGridColumns; ++column) {
    CSVStringGrid->setColumnWidth(column, kAbcGridColumnWidths[static_cast<std::size_t>(column)]);
  }
  layout->addWidget(CSVStringGrid, 1);

  connect(LoadCSVButton, &QPushButton::clicked, this, &TASCB_ABC_CSV_loader::LoadCSVButtonClick);
  // Set once all the widgets exist, since ShowLogic uses the bar, the box and the model.
  logic_.SetChangedHook([this] { ShowLogic(); });
  resize(1000, 600);
  // The destructor clears the command, so a window made after an earlier one was destroyed
  // installs it again.
  InstallAbcCsvLoaderCommands();
}

TASCB_ABC_CSV_loader::~TASCB_ABC_CSV_loader() {
  // The view lets go of the model before the logic the model reads goes.
  CSVStringGrid->setModel(nullptr);
  logic_.SetChangedHook({});
  // Only the window the global names clears the global and the command; another instance leaves
  // both as they are.
  if (ASCB_ABC_CSV_loader == this) {
    WindowCommands.openAbcDefinitionLoader = nullptr;
    ASCB_ABC_CSV_loader = nullptr;
  }
}

void TASCB_ABC_CSV_loader::showEvent(QShowEvent* event) {
  // Each showing takes up the definition in use, which may have changed while the window was
  // hidden.
  logic_.ShowCurrentDefinition();
  QWidget::showEvent(event);
}

void TASCB_ABC_CSV_loader::ShowLogic() {
  const AbcLoaderProgress& progress = logic_.Progress();
  // The range goes before the value, because QProgressBar ignores a value above its non-zero
  // maximum.
  ProgressBar1->setRange(0, progress.maximum);
  ProgressBar1->setValue(progress.position);
  ProgressBar1->setVisible(progress.visible);
  WorkingPanel->setVisible(progress.visible);
  // This compares pointers, so mere progress steps do not reset the grid. gridShows_ also keeps
  // the old definition alive, so a new one cannot turn up at the same address and pass for it.
  if (logic_.Shown() != gridShows_) {
    gridShows_ = logic_.Shown();
    model_->Reset();
  }
  // The parse runs without the event loop: the bar and the box it shows must be painted now.
  if (progress.visible && isVisible()) repaint();
}

}  // namespace cvx
