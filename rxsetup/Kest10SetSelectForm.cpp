#include "rxsetup/Kest10SetSelectForm.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "rxsetup/WindowControls.h"

namespace cvx {

TKest10SetSelectForm1* Kest10SetSelectForm1 = nullptr;

QWidget* CreateKest10SetSelectForm1() {
  Kest10SetSelectForm1 = new TKest10SetSelectForm1();
  return Kest10SetSelectForm1;
}

namespace {
constexpr const char* kDefaultCaption = "Saved Sets";
}  // namespace

TKest10SetSelectForm1::TKest10SetSelectForm1() {
  setObjectName(QStringLiteral("Kest10SetSelectForm1"));
  setWindowTitle(QLatin1String(kDefaultCaption));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  SetListBox1 = new QListWidget(this);
  SetListBox1->setObjectName(QStringLiteral("SetListBox1"));
  SetListBox1->setMinimumSize(260, 200);
  layout->addWidget(SetListBox1, 1);
  layout->addLayout(MakeOkCancelRow(this, OkButton, CancelButton));
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &TKest10SetSelectForm1::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TKest10SetSelectForm1::CancelButtonClick);
  connect(SetListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    SetListBox1->setCurrentItem(item);
    SetListBox1Click();
  });
}

TKest10SetSelectForm1::~TKest10SetSelectForm1() {
  if (Kest10SetSelectForm1 == this) Kest10SetSelectForm1 = nullptr;
}

int TKest10SetSelectForm1::ChooseSet(const std::string& caption, const std::vector<std::string>& names) {
  setWindowTitle(QString::fromStdString(caption.empty() ? std::string(kDefaultCaption) : caption));
  SetListBox1->clear();
  for (const std::string& name : names) SetListBox1->addItem(QString::fromStdString(name));
  exec();
  return itemIndex_;
}

void TKest10SetSelectForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TKest10SetSelectForm1::FormShow() {
  SetListBox1->setCurrentRow(-1);
  SetListBox1->clearSelection();
  // A list that has the focus makes its first line current, which would look chosen.
  OkButton->setFocus();
  itemIndex_ = -1;
}

void TKest10SetSelectForm1::SetListBox1Click() { OkButtonClick(); }

void TKest10SetSelectForm1::OkButtonClick() {
  itemIndex_ = SetListBox1->currentItem() && SetListBox1->currentItem()->isSelected() ? SetListBox1->currentRow() : -1;
  accept();
}

void TKest10SetSelectForm1::CancelButtonClick() { reject(); }

void TKest10SetSelectForm1::reject() {
  itemIndex_ = -1;
  QDialog::reject();
}

}  // namespace cvx
