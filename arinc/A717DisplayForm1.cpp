#include "arinc/A717DisplayForm1.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "arinc/ARINC717SetupForm.h"
#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

TA717DisplayForm1* A717DisplayForm1 = nullptr;

QWidget* CreateA717DisplayForm1() {
  A717DisplayForm1 = new TA717DisplayForm1();
  return A717DisplayForm1;
}

void ShowA717DisplayForm1() {
  ShowModeless(A717DisplayForm1);
}

namespace {

constexpr int kRefreshMs = 50;
// The widths are pixels of the original 8-point font, whose characters average 5 pixels; a wider font
// widens them alike, so that the titles stay whole.
constexpr double kOriginalCharWidth = 5.0;

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
  return edit;
}

}  // namespace

// The grid's texts as the display keeps them; the titles are the header, so model row r is grid row r + 1.
class A717DisplayModel final : public QAbstractTableModel {
 public:
  A717DisplayModel(const A717DisplayGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : grid_.RowCount() - 1;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : kA717DisplayColumns;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return QString::fromStdString(grid_.Cell(index.row() + 1, index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return QString::fromStdString(grid_.Cell(0, section));
  }

  void Changed(const A717Refresh& refresh) {
    if (refresh.rowsReset) {
      beginResetModel();
      endResetModel();
    } else if (refresh.last >= refresh.first) {
      emit dataChanged(index(refresh.first - 1, 1), index(refresh.last - 1, kA717DisplayColumns - 1));
    }
  }

 private:
  const A717DisplayGrid& grid_;
};

void PaintStatusPanel(QLabel& panel, const std::string& text, bool on) {
  panel.setText(QString::fromStdString(text));
  QPalette palette = panel.palette();
  palette.setColor(QPalette::Window, on ? QColor(0, 255, 0) : QColor(255, 0, 0));
  palette.setColor(QPalette::WindowText, Qt::black);
  panel.setPalette(palette);
  panel.setAutoFillBackground(true);
}

TA717DisplayForm1::TA717DisplayForm1(A717ReceiverSource receiver)
    : receiver_(receiver != nullptr ? receiver : ARINC717SetupReceiver) {
  setObjectName(QStringLiteral("A717DisplayForm1"));
  setWindowTitle(QStringLiteral("ARINC-717 Display"));
  auto* layout = new QVBoxLayout(this);
  auto* menus = new QMenuBar(this);
  QMenu* file = menus->addMenu(QStringLiteral("File"));
  QAction* close = file->addAction(QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("Close1"));
  connect(close, &QAction::triggered, this, &TA717DisplayForm1::Close1Click);
  layout->setMenuBar(menus);

  auto* top = new QGridLayout();
  StatusPanel = new QLabel(this);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setAlignment(Qt::AlignCenter);
  StatusPanel->setFrameShape(QFrame::Panel);
  StatusPanel->setFrameShadow(QFrame::Sunken);
  StatusPanel->setMinimumWidth(StatusPanel->fontMetrics().horizontalAdvance(QStringLiteral("Off")) * 4);
  PaintStatusPanel(*StatusPanel, "Off", false);
  FrameCntEdit = ReadOnlyEdit(this, "FrameCntEdit");
  SynchWordEdit = ReadOnlyEdit(this, "SynchWordEdit");
  top->addWidget(new QLabel(QStringLiteral("Status"), this), 0, 0);
  top->addWidget(CaptionFor(FrameCntEdit, QStringLiteral("Sub-Frames Received ")), 0, 1);
  top->addWidget(CaptionFor(SynchWordEdit, QStringLiteral("Current Sync Word")), 0, 2);
  top->addWidget(StatusPanel, 1, 0);
  top->addWidget(FrameCntEdit, 1, 1);
  top->addWidget(SynchWordEdit, 1, 2);
  top->setColumnStretch(3, 1);
  layout->addLayout(top);

  ChannelGrid = new QTableView(this);
  ChannelGrid->setObjectName(QStringLiteral("ChannelGrid"));
  model_ = new A717DisplayModel(grid_, ChannelGrid);
  ChannelGrid->setModel(model_);
  ChannelGrid->verticalHeader()->hide();
  ChannelGrid->verticalHeader()->setDefaultSectionSize(ChannelGrid->fontMetrics().height() + 6);
  ChannelGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ChannelGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(ChannelGrid, 1);
  ChannelGrid->viewport()->installEventFilter(this);
  widthScale_ = std::max(1.0, ChannelGrid->fontMetrics().averageCharWidth() / kOriginalCharWidth);
  resize(static_cast<int>(820 * widthScale_), 480);

  refresher_.setInterval(kRefreshMs);
  connect(&refresher_, &QTimer::timeout, this, &TA717DisplayForm1::UpdateDisplay);
  WindowCommands.openArinc717Display = ShowA717DisplayForm1;
}

TA717DisplayForm1::~TA717DisplayForm1() {
  // The view lets go of the model before the logic the model reads goes.
  ChannelGrid->setModel(nullptr);
  refresher_.stop();
  WindowCommands.openArinc717Display = nullptr;
  if (A717DisplayForm1 == this) A717DisplayForm1 = nullptr;
}

void TA717DisplayForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TA717DisplayForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

bool TA717DisplayForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ChannelGrid->viewport() && event->type() == QEvent::Resize) FormResize();
  return QWidget::eventFilter(watched, event);
}

void TA717DisplayForm1::FormShow() {
  if (!refresher_.isActive()) refresher_.start();
}

void TA717DisplayForm1::FormClose() { refresher_.stop(); }

void TA717DisplayForm1::FormResize() {
  const auto client = static_cast<int>(ChannelGrid->viewport()->width() / widthScale_);
  const std::array<int, kA717DisplayColumns> widths = A717ColumnWidths(client);
  for (int column = 0; column < kA717DisplayColumns; ++column) {
    ChannelGrid->setColumnWidth(column, static_cast<int>(widths[column] * widthScale_));
  }
}

void TA717DisplayForm1::UpdateDisplay() {
  const int rowHeight = std::max(ChannelGrid->verticalHeader()->defaultSectionSize(), 1);
  const int top = std::max(ChannelGrid->rowAt(0), 0) + 1;
  const int visible = ChannelGrid->viewport()->height() / rowHeight;
  const A717Refresh refresh = grid_.UpdateDisplay(receiver_(), top, visible);
  model_->Changed(refresh);
  FrameCntEdit->setText(QString::fromStdString(grid_.FrameCount()));
  SynchWordEdit->setText(QString::fromStdString(grid_.SyncWord()));
}

void TA717DisplayForm1::ShowReceptionStatus(const std::string& text, bool on) { PaintStatusPanel(*StatusPanel, text, on); }

}  // namespace cvx
