#include "rxsetup/Kest10RecInfoForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/LastSettings.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/AdapterStatusDisplays.h"
#include "rxsetup/RecordingControlLogic.h"
#include "rxsetup/WindowControls.h"

namespace cvx {

TKest10RecInfoForm1* Kest10RecInfoForm1 = nullptr;

QWidget* CreateKest10RecInfoForm1() {
  Kest10RecInfoForm1 = new TKest10RecInfoForm1();
  return Kest10RecInfoForm1;
}

namespace {

constexpr int kFigureChars = 11;
constexpr int kFileNameChars = 63;

void AddCaptionedRow(QGridLayout* grid, int row, const QString& caption, QWidget* control, int columns = 1) {
  grid->addWidget(CaptionFor(control, caption), row, 0, Qt::AlignRight);
  grid->addWidget(control, row, 1, 1, columns);
}

}  // namespace

TKest10RecInfoForm1::TKest10RecInfoForm1() : AdapterWindowBase(kMiscOwnTaskbarPerfMonitor, false) {
  setObjectName(QStringLiteral("Kest10RecInfoForm1"));
  setWindowTitle(QStringLiteral("Kestrel-10 Performance Monitor Form"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(MakeStreamFigures());
  layout->addWidget(MakeEngineCounters());
  ClearButton = MakeButton(this, "ClearButton", QStringLiteral("Clear"));
  connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
  layout->addWidget(ClearButton, 0, Qt::AlignRight);
  statusControls_ = std::make_unique<StatusControlMap>(*this, AdapterWindow::Monitor);
  JoinAdapterStatusDisplays();
}

TKest10RecInfoForm1::~TKest10RecInfoForm1() {
  LeaveAdapterStatusDisplays();
  if (Kest10RecInfoForm1 == this) Kest10RecInfoForm1 = nullptr;
}

QWidget* TKest10RecInfoForm1::MakeStreamFigures() {
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  grid->setVerticalSpacing(3);
  AddCaptionedRow(grid, 0, QStringLiteral("ASCB Filename:"), MakeStatusEdit(group, "AscbFileEdit", kFileNameChars), 3);
  AddCaptionedRow(grid, 1, QStringLiteral("A429 Filename:"), MakeStatusEdit(group, "A429FileEdit", kFileNameChars), 3);
  AddCaptionedRow(grid, 2, QStringLiteral("A717 Filename:"), MakeStatusEdit(group, "A717FileEdit", kFileNameChars), 3);
  const char* const streams[] = {"Ascb", "A429", "A717"};
  const char* const headings[] = {"ASCB", "A429", "A717"};
  const struct {
    const char* caption;
    const char* suffix;
  } rows[] = {{"File Size:", "FileSizeEdit"},
              {"Buffer Occupancy:", "BufOccEdit"},
              {"Buffer Max Occupancy:", "BufMaxOccEdit"},
              {"Buffer Size:", "BufSizeEdit"},
              {"Buffer Overflows:", "BufOvfEdit"}};
  constexpr int kFirstFigureRow = 4;
  for (int column = 0; column < 3; ++column) {
    grid->addWidget(new QLabel(QLatin1String(headings[column]), group), kFirstFigureRow - 1, column + 1);
    grid->setColumnStretch(column + 1, 1);
    for (int row = 0; row < 5; ++row) {
      const QByteArray name = QByteArray(streams[column]) + rows[row].suffix;
      QLineEdit* edit = MakeStatusEdit(group, name.constData(), kFigureChars);
      // A figure of the table is read by its column and its row; a row's caption serves three figures.
      edit->setAccessibleName(
          QStringLiteral("%1 %2").arg(QLatin1String(headings[column]), QLatin1String(rows[row].caption).chopped(1)));
      if (column == 0) grid->addWidget(new QLabel(QLatin1String(rows[row].caption), group), kFirstFigureRow + row, 0,
                                       Qt::AlignRight);
      grid->addWidget(edit, kFirstFigureRow + row, column + 1, Qt::AlignLeft);
    }
  }
  return group;
}

QWidget* TKest10RecInfoForm1::MakeEngineCounters() {
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  grid->setVerticalSpacing(3);
  const struct {
    const char* caption;
    const char* name;
  } counters[] = {{"Parameter Decode Frame Exceed Count", "DecFrmExceedCntEdit"},
                  {"Parameter Encode Frame Exceed Count", "EncFrmExceedCntEdit"},
                  {"Parameter Decode Engine Load", "ParamDecEngineLoadEdit"},
                  {"Parameter Encode Engine Load", "ParamEncEngineLoadEdit"}};
  for (int row = 0; row < 4; ++row) {
    AddCaptionedRow(grid, row, QLatin1String(counters[row].caption),
                    MakeStatusEdit(group, counters[row].name, kFigureChars));
  }
  grid->setColumnStretch(2, 1);
  return group;
}

void TKest10RecInfoForm1::ClearButtonClick() { ExceedClearClick(); }

}  // namespace cvx
