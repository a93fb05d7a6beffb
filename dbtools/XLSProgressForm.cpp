#include "dbtools/XLSProgressForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

TXLSProgressForm* XLSProgressForm = nullptr;

QWidget* CreateXLSProgressForm() {
  XLSProgressForm = new TXLSProgressForm();
  return XLSProgressForm;
}

TXLSProgressForm::TXLSProgressForm() {
  setObjectName(QStringLiteral("XLSProgressForm"));
  setWindowTitle(QStringLiteral("XLS MAP IMPORT"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* heading =
      new QLabel(QStringLiteral("Importing Microsoft Excel *.xls  or *.xlsx MAP file produced from Microsoft Access SQL Query."), this);
  layout->addWidget(heading);
  auto* wait = new QLabel(QStringLiteral("Please Wait"), this);
  QFont waitFont = wait->font();
  waitFont.setBold(true);
  waitFont.setPointSizeF(waitFont.pointSizeF() * 1.5);
  wait->setFont(waitFont);
  wait->setAlignment(Qt::AlignCenter);
  layout->addWidget(wait);
  Counter = new QLineEdit(QStringLiteral("0"), this);
  Counter->setObjectName(QStringLiteral("Counter"));
  Counter->setReadOnly(true);
  Counter->setEnabled(false);
  Counter->setAlignment(Qt::AlignRight);
  QFont counterFont = Counter->font();
  counterFont.setPointSizeF(counterFont.pointSizeF() * 2.5);
  counterFont.setBold(true);
  Counter->setFont(counterFont);
  Counter->setFixedWidth(260);
  // Disabled, so nothing is typed; read in the normal text colour all the same.
  QPalette palette = Counter->palette();
  palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::WindowText));
  Counter->setPalette(palette);
  QLabel* count = CaptionFor(Counter, QStringLiteral("Record Count"));
  auto* counterColumn = new QVBoxLayout();
  counterColumn->addWidget(Counter, 0, Qt::AlignHCenter);
  counterColumn->addWidget(count, 0, Qt::AlignHCenter);
  layout->addLayout(counterColumn);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  hideTimer_ = new QTimer(this);
  hideTimer_->setSingleShot(true);
  hideTimer_->setInterval(3000);
  connect(hideTimer_, &QTimer::timeout, this, &QWidget::hide);
  SetXlsImportProgress(this);
  WindowCommands.importQueryResults = [](const std::string& path, bool append) {
    return ImportXlsMapFile(path, append ? MapImportMode::Append : MapImportMode::Load) == MapImportResult::Imported;
  };
}

TXLSProgressForm::~TXLSProgressForm() {
  WindowCommands.importQueryResults = nullptr;
  SetXlsImportProgress(nullptr);
  if (XLSProgressForm == this) XLSProgressForm = nullptr;
}

void TXLSProgressForm::Start() {
  hideTimer_->stop();
  Counter->setText(QStringLiteral("0"));
  show();
  raise();
  repaint();
}

void TXLSProgressForm::Count(long count) {
  Counter->setText(QString::number(count));
  Counter->repaint();
}

void TXLSProgressForm::Finish() { hideTimer_->start(); }

}  // namespace cvx
