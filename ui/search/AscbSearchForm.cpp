/*
 * Puts the parameter search in a window with a text edit, two buttons, a results table and a
 * pop-up menu. The slots hand the typed text or the selected rows to search_, and after a change
 * of the results ShowResults resets the table model and updates the "Add All" button. The model
 * stores no rows and reads search_ directly, so the view is stale until that reset. Additions go
 * to MainForm, and without it those slots do nothing. Grid rows start at 1 below the header and
 * view rows at 0, so row numbers are converted wherever they pass between the two.
 */
#include "ui/search/AscbSearchForm.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"
#include "ui/StringGridView.h"
#include "ui/main/Main.h"
#include "ui/tree/DataSourceTreeModel.h"

namespace cvx {

FirstUseWindow<TAscbSearchForm1> AscbSearchForm1(CreateAscbSearchForm1);

QWidget* CreateAscbSearchForm1() {
  AscbSearchForm1 = new TAscbSearchForm1();
  return AscbSearchForm1;
}

// The constructor calls this as well, because the destructor clears the command; a window made
// again thereby gets it back.
void InstallAscbSearchCommands() {
  WindowCommands.showAscbSearchForm = [] { ShowModeless(AscbSearchForm1); };
}

// The search's rows below the header: the view's row r is the grid's row r + 1.
class AscbSearchResultsModel final : public QAbstractTableModel {
 public:
  AscbSearchResultsModel(const AscbParameterSearch& search, QObject* parent)
      : QAbstractTableModel(parent), search_(search) {}

  // Makes the view ask for the row count and cells again, and drops its selection, whose rows may
  // now stand for other parameters.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A table has no rows below a cell, hence 0 for a valid parent. The header row is taken off
    // the count: 1,024 grid rows show as 1,023.
    return parent.isValid() ? 0 : search_.RowCount() - 1;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const int row = index.row() + 1;
    switch (index.column()) {
      // Blank rows are numbered too; only their path and handle are empty.
      case 0: return QString::number(row);
      case 1: return Latin1Text(search_.Row(row).path);
      default: return Latin1Text(search_.Row(row).handle);
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"Index", "Full Parameter Name", "Handle"};
    return section >= 0 && section < 3 ? QVariant(QLatin1String(kTitles[section])) : QVariant();
  }

 private:
  const AscbParameterSearch& search_;
};

// Without a parent, this is a window of its own. The customize hint turns off the default title
// bar controls, so only those listed appear and there is no maximize button.
TAscbSearchForm1::TAscbSearchForm1()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AscbSearchForm1"));
  setWindowTitle(QStringLiteral("ASCB Parameter Search Form"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Search String"), this);
  layout->addWidget(label);
  auto* controls = new QHBoxLayout();
  SearchStringEdit = new QLineEdit(this);
  SearchStringEdit->setObjectName(QStringLiteral("SearchStringEdit"));
  label->setBuddy(SearchStringEdit);
  GoButton = new QPushButton(QStringLiteral("Search"), this);
  GoButton->setObjectName(QStringLiteral("GoButton"));
  AddAllButton = new QPushButton(QStringLiteral("Add All"), this);
  AddAllButton->setObjectName(QStringLiteral("AddAllButton"));
  // Stays disabled until ShowResults finds that a search has hits.
  AddAllButton->setEnabled(false);
  controls->addWidget(SearchStringEdit, 1);
  controls->addWidget(GoButton);
  controls->addWidget(AddAllButton);
  layout->addLayout(controls);

  ChannelGrid = new QTableView(this);
  ChannelGrid->setObjectName(QStringLiteral("ChannelGrid"));
  SetUpStringGridView(*ChannelGrid);
  model_ = new AscbSearchResultsModel(search_, this);
  ChannelGrid->setModel(model_);
  ChannelGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The columns never shrink below their widths at creation.
  const std::array<int, 3> least = SearchColumnWidths(0);
  // A width of 0 leaves nothing to share out, so the three add up to 50 + 250 + 125 = 425. Room
  // for a vertical scroll bar and both frame edges is added because, with the horizontal bar off,
  // a column that did not fit could not be scrolled to.
  ChannelGrid->setMinimumWidth(least[0] + least[1] + least[2] + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                               2 * ChannelGrid->frameWidth());
  // Mouse presses and resizes of the cell area arrive at the viewport, not at the table itself.
  ChannelGrid->viewport()->installEventFilter(this);
  layout->addWidget(ChannelGrid, 1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  AddtoMainDisplay1 = PopupMenu1->addAction(QStringLiteral("Add to Main Display"));
  AddtoMainDisplay1->setObjectName(QStringLiteral("AddtoMainDisplay1"));

  connect(GoButton, &QPushButton::clicked, this, &TAscbSearchForm1::GoButtonClick);
  connect(SearchStringEdit, &QLineEdit::returnPressed, this, &TAscbSearchForm1::SearchStringEditKeyDown);
  connect(AddAllButton, &QPushButton::clicked, this, &TAscbSearchForm1::AddAllButtonClick);
  connect(ChannelGrid, &QAbstractItemView::doubleClicked, this, &TAscbSearchForm1::ChannelGridDblClick);
  connect(AddtoMainDisplay1, &QAction::triggered, this, &TAscbSearchForm1::AddtoMainDisplay1Click);
  WatchTreeResets();
  resize(620, 520);
  ResizeColumns();
  InstallAscbSearchCommands();
}

TAscbSearchForm1::~TAscbSearchForm1() {
  // The view lets go of the model before the logic the model reads goes.
  ChannelGrid->setModel(nullptr);
  // A window that the global no longer names leaves the command and the pointer alone.
  if (AscbSearchForm1 == this) {
    WindowCommands.showAscbSearchForm = nullptr;
    AscbSearchForm1 = nullptr;
  }
}

void TAscbSearchForm1::WatchTreeResets() {
  if (MainForm == nullptr) return;
  const auto* tree = qobject_cast<const DataSourceTreeModel*>(MainForm->DataSourceTree->model());
  if (tree == nullptr) return;
  // This signal comes before the rows go, while the parent can still be turned into a handle and
  // the results can let go of their nodes. Having this window as its context ends the connection
  // when the window is destroyed.
  connect(tree, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this, tree](const QModelIndex& parent) {
    if (search_.TreeChildrenRemoving(tree->HandleOf(parent))) ShowResults();
  });
}

void TAscbSearchForm1::ResizeColumns() {
  // The viewport's width leaves out the frame and any vertical scroll bar, so the columns fill
  // just the visible area.
  const std::array<int, 3> widths = SearchColumnWidths(ChannelGrid->viewport()->width());
  for (int column = 0; column < 3; ++column) ChannelGrid->setColumnWidth(column, widths[column]);
}

void TAscbSearchForm1::ShowResults() {
  model_->Reset();
  AddAllButton->setEnabled(search_.AddAllEnabled());
}

void TAscbSearchForm1::GoButtonClick() {
  // toStdString gives UTF-8, the encoding SearchPattern takes. When the search is refused, the
  // table keeps its present rows.
  if (search_.GoButtonClick(SearchStringEdit->text().toStdString())) ShowResults();
}

void TAscbSearchForm1::SearchStringEditKeyDown() {
  // Enter on an empty edit does nothing, whereas the button reports the missing text.
  if (search_.SearchStringEditEnter(SearchStringEdit->text().toStdString())) ShowResults();
}

void TAscbSearchForm1::ChannelGridDblClick() {
  // The selection decides what is added, not the cell under the pointer.
  if (MainForm != nullptr) search_.ChannelGridDblClick(Selection(), *MainForm);
}

void TAscbSearchForm1::ChannelGridMouseDown(const QPoint& at) {
  const QModelIndex index = ChannelGrid->indexAt(at);
  GridSelection selection = Selection();
  const GridSelection before = selection;
  // A point outside the cells gives an invalid index and is passed as row 0, which is refused and
  // leaves the selection unchanged.
  const bool popup = search_.ChannelGridMouseDown(index.isValid() ? index.row() + 1 : 0, selection);
  // Must reach the view before the menu is used, since AddtoMainDisplay1Click reads the selection
  // from the view again.
  if (selection.top != before.top || selection.bottom != before.bottom) Select(selection);
  if (popup) PopupMenu1->popup(ChannelGrid->viewport()->mapToGlobal(at));
}

void TAscbSearchForm1::AddtoMainDisplay1Click() {
  if (MainForm != nullptr) search_.AddtoMainDisplay1Click(Selection(), *MainForm);
}

void TAscbSearchForm1::AddAllButtonClick() {
  if (MainForm != nullptr) search_.AddAllButtonClick(*MainForm);
}

GridSelection TAscbSearchForm1::Selection() const {
  const QModelIndexList rows = ChannelGrid->selectionModel()->selectedRows();
  GridSelection selection;
  for (const QModelIndex& index : rows) {
    const int row = index.row() + 1;
    // The rows come in no promised order, so the lowest and highest are sought, with a top of 0
    // meaning none seen yet. The result is one unbroken range: view rows 4 and 6 give 5 to 7,
    // which takes in the unselected row between them.
    if (selection.top == 0 || row < selection.top) selection.top = row;
    if (row > selection.bottom) selection.bottom = row;
  }
  return selection;
}

void TAscbSearchForm1::Select(GridSelection rows) {
  const QModelIndex top = model_->index(rows.top - 1, 0);
  // Moves the current cell without touching the selection, which the next call then replaces as a
  // whole. The rows must be 1 or higher, as row 0 has no counterpart in the view.
  ChannelGrid->selectionModel()->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
  ChannelGrid->selectionModel()->select(QItemSelection(top, model_->index(rows.bottom - 1, 2)),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TAscbSearchForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ChannelGrid->viewport()) {
    if (event->type() == QEvent::Resize) {
      // The event is still passed on below, so the viewport handles its own resize as usual.
      ResizeColumns();
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
      // The grid's own handling would change the selection by rules of its own.
      ChannelGridMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace cvx
