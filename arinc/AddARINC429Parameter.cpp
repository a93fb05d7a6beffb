#include "arinc/AddARINC429Parameter.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

#include "arinc/A429WindowSupport.h"
#include "engine/Arinc429Word.h"
#include "platform/qt/TypingLimit.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TAddARINC429Parameter> AddARINC429Parameter(CreateAddARINC429Parameter);

QWidget* CreateAddARINC429Parameter() {
  AddARINC429Parameter = new TAddARINC429Parameter();
  return AddARINC429Parameter;
}

void InstallAddARINC429ParameterCommands() {
  WindowCommands.showAddArinc429Parameter = TAddARINC429Parameter::ShowModal;
}

namespace {

constexpr int kRefreshMs = 5000;

QLineEdit* SizedEdit(QWidget* parent, const char* name, const QString& widest) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(widest) + 16);
  return edit;
}

QLineEdit* LimitedEdit(QWidget* parent, const char* name, int length, bool digitsOnly, const QString& widest) {
  QLineEdit* edit = SizedEdit(parent, name, widest);
  edit->setValidator(new TypingLimit(length, digitsOnly, edit));
  return edit;
}

// A captioned radio group whose buttons' ids are their indexes, laid out in columns of rows buttons.
template <std::size_t N>
QButtonGroup* RadioGroup(QWidget* parent, const char* name, const char* caption,
                         const std::array<std::string_view, N>& items, int rows) {
  auto* box = new QGroupBox(QLatin1String(caption), parent);
  box->setObjectName(QLatin1String(name));
  auto* layout = new QGridLayout(box);
  auto* buttons = new QButtonGroup(box);
  buttons->setObjectName(QLatin1String(name) + QStringLiteral("Buttons"));
  for (std::size_t i = 0; i < N; ++i) {
    auto* button = new QRadioButton(Latin1Text(items[i]), box);
    buttons->addButton(button, static_cast<int>(i));
    layout->addWidget(button, static_cast<int>(i) % rows, static_cast<int>(i) / rows);
  }
  return buttons;
}

void Check(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

std::array<std::string_view, kAddA429UnitsChoices> UnitsItems() {
  std::array<std::string_view, kAddA429UnitsChoices> items{};
  for (int i = 0; i < kAddA429UnitsChoices; ++i) {
    items[static_cast<std::size_t>(i)] = Arinc429KindName(kA429Hex19Ls + i);
  }
  return items;
}

}  // namespace

TAddARINC429Parameter::TAddARINC429Parameter() : QDialog(MainFormWidget()) {
  setObjectName(QStringLiteral("AddARINC429Parameter"));
  setWindowTitle(Latin1Text(kAddA429Caption));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(BuildLabelAndAdapter());
  top->addWidget(BuildChoices());
  top->addStretch();
  layout->addLayout(top);
  layout->addWidget(BuildRateAndDescription());
  InstructionsRichEdit1 = new QTextEdit(this);
  InstructionsRichEdit1->setObjectName(QStringLiteral("InstructionsRichEdit1"));
  InstructionsRichEdit1->setReadOnly(true);
  InstructionsRichEdit1->setAccessibleName(QStringLiteral("Instructions"));
  for (const std::string_view line : kAddA429Instructions) InstructionsRichEdit1->append(Latin1Text(line));
  InstructionsRichEdit1->setFixedHeight(InstructionsRichEdit1->fontMetrics().lineSpacing() * 4 + 12);
  layout->addWidget(InstructionsRichEdit1);
  layout->addWidget(BuildLabelLists());
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  OK = new QPushButton(QStringLiteral("OK"), this);
  OK->setObjectName(QStringLiteral("OK"));
  OK->setAutoDefault(false);
  connect(OK, &QPushButton::clicked, this, &TAddARINC429Parameter::OKClick);
  buttons->addWidget(OK);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  addARINC429.setObjectName(QStringLiteral("addARINC429"));
  addARINC429.setInterval(kRefreshMs);
  connect(&addARINC429, &QTimer::timeout, this, &TAddARINC429Parameter::RefreshLabelLists);
  InstallAddARINC429ParameterCommands();
}

TAddARINC429Parameter::~TAddARINC429Parameter() {
  addARINC429.stop();
  WindowCommands.showAddArinc429Parameter = nullptr;
  if (AddARINC429Parameter == this) AddARINC429Parameter = nullptr;
}

QWidget* TAddARINC429Parameter::BuildLabelAndAdapter() {
  auto* column = new QWidget(this);
  auto* layout = new QGridLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  ARINClabel = LimitedEdit(column, "ARINClabel", 3, true, QStringLiteral(" 000 "));
  IDManualEdit = LimitedEdit(column, "IDManualEdit", 3, true, QStringLiteral(" 000 "));
  layout->addWidget(CaptionFor(ARINClabel, QStringLiteral("ARINC LABEL\n(Octal)")), 0, 0);
  layout->addWidget(ARINClabel, 0, 1);
  layout->addWidget(CaptionFor(IDManualEdit, QStringLiteral("Kestrel-10 ID")), 1, 0);
  layout->addWidget(IDManualEdit, 1, 1);
  ActiveKestrelListBox = new QListWidget(column);
  ActiveKestrelListBox->setObjectName(QStringLiteral("ActiveKestrelListBox"));
  ActiveKestrelListBox->setMinimumWidth(
      ActiveKestrelListBox->fontMetrics().horizontalAdvance(QStringLiteral("KestrelID: 000")) + 40);
  ActiveKestrelListBox->setFixedHeight(ActiveKestrelListBox->fontMetrics().lineSpacing() * 5 + 8);
  // The list's OnClick: a click or a key that moves the selection.
  connect(ActiveKestrelListBox, &QListWidget::currentRowChanged, this, &TAddARINC429Parameter::UseKestrel10DblClick);
  layout->addWidget(ActiveKestrelListBox, 2, 0, 1, 2);
  return column;
}

QWidget* TAddARINC429Parameter::BuildChoices() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  ChannelGroup = RadioGroup(row, "ChannelGroup", "Adapter Channel ", kAddA429ChannelItems, 4);
  ParityGroup = RadioGroup(row, "ParityGroup", "Parity", std::array<std::string_view, 2>{"ODD", "EVEN"}, 2);
  UnitsGroup = RadioGroup(row, "UnitsGroup", "Display Units", UnitsItems(), kAddA429UnitsChoices);
  for (QButtonGroup* group : {ChannelGroup, ParityGroup, UnitsGroup}) {
    layout->addWidget(qobject_cast<QWidget*>(group->parent()), 0, Qt::AlignTop);
  }
  return row;
}

QWidget* TAddARINC429Parameter::BuildRateAndDescription() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* rateBox = new QGroupBox(QStringLiteral("RATE (mS)"), row);
  rateBox->setObjectName(QStringLiteral("RATEMSGRP"));
  auto* rateLayout = new QHBoxLayout(rateBox);
  RateEdit = SizedEdit(rateBox, "RateEdit", QString(kAddA429RateTyping, QLatin1Char('0')));
  RateEdit->setValidator(new DecimalTypingLimit(kAddA429RateTyping, RateEdit));
  rateLayout->addWidget(RateEdit);
  rateLayout->addStretch();
  layout->addWidget(rateBox);
  auto* descriptionBox = new QGroupBox(QStringLiteral("ARINC-429 Parameter Description "), row);
  auto* descriptionLayout = new QHBoxLayout(descriptionBox);
  DescriptionEdit = LimitedEdit(descriptionBox, "DescriptionEdit", 98, false, QString(60, QLatin1Char('x')));
  descriptionLayout->addWidget(DescriptionEdit);
  layout->addWidget(descriptionBox);
  layout->addStretch();
  return row;
}

QWidget* TAddARINC429Parameter::BuildLabelLists() {
  auto* row = new QGroupBox(QStringLiteral("Labels received now"), this);
  auto* layout = new QGridLayout(row);
  for (int n = 0; n < kA429ReceiveChannels; ++n) {
    auto* list = new QListWidget(row);
    list->setObjectName(QStringLiteral("RX%1ListBox").arg(n));
    list->setFixedWidth(list->fontMetrics().horizontalAdvance(QStringLiteral("000  1000.0 MS")) + 40);
    list->setFixedHeight(list->fontMetrics().lineSpacing() * 8 + 8);
    connect(list, &QListWidget::itemDoubleClicked, this, [this, n] { RXListClick(n); });
    RXListBoxes[static_cast<std::size_t>(n)] = list;
    auto* caption = new QLabel(QStringLiteral("RX%1").arg(n), row);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption, 0, n);
    layout->addWidget(list, 1, n);
  }
  return row;
}

void TAddARINC429Parameter::ShowModal() {
  if (AddARINC429Parameter != nullptr) AddARINC429Parameter->exec();
}

void TAddARINC429Parameter::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TAddARINC429Parameter::FormShow() {
  const AddA429Controls shown = logic_.FormShow();
  ARINClabel->setText(Latin1Text(shown.label));
  Check(ChannelGroup, shown.channel);
  Check(ParityGroup, shown.parity);
  Check(UnitsGroup, shown.units);
  RateEdit->setText(Latin1Text(shown.rate));
  DescriptionEdit->setText(QString::fromStdU16String(shown.description));
  {
    const QSignalBlocker filling(ActiveKestrelListBox);
    ActiveKestrelListBox->clear();
    for (const std::string& line : logic_.AdapterLines()) ActiveKestrelListBox->addItem(Latin1Text(line));
    ActiveKestrelListBox->setCurrentRow(logic_.SelectedLine());
  }
  IDManualEdit->setText(Latin1Text(shown.adapterId));
  // The lists fill at once, then every 5 seconds.
  RefreshLabelLists();
  addARINC429.start();
}

void TAddARINC429Parameter::UseKestrel10DblClick() {
  if (const std::optional<std::string> id = logic_.UseKestrel10DblClick(ActiveKestrelListBox->currentRow())) {
    IDManualEdit->setText(Latin1Text(*id));
  }
}

void TAddARINC429Parameter::RefreshLabelLists() {
  const auto& lists = logic_.RefreshLabelLists(IDManualEdit->text().toLatin1().toStdString());
  for (std::size_t n = 0; n < lists.size(); ++n) {
    QListWidget* list = RXListBoxes[n];
    list->clear();
    for (const std::string& line : lists[n]) list->addItem(Latin1Text(line));
  }
  update();
}

void TAddARINC429Parameter::RXListClick(int channel) {
  const std::optional<PickedA429Label> picked =
      logic_.RXListClick(channel, RXListBoxes[static_cast<std::size_t>(channel)]->currentRow());
  if (!picked) return;
  ARINClabel->setText(Latin1Text(picked->label));
  Check(ChannelGroup, picked->channel);
  RateEdit->setText(Latin1Text(picked->rate));
}

AddA429Controls TAddARINC429Parameter::TypedControls() const {
  AddA429Controls typed;
  typed.label = ARINClabel->text().toLatin1().toStdString();
  typed.adapterId = IDManualEdit->text().toLatin1().toStdString();
  typed.channel = ChannelGroup->checkedId();
  typed.parity = ParityGroup->checkedId();
  typed.units = UnitsGroup->checkedId();
  typed.rate = RateEdit->text().toLatin1().toStdString();
  typed.description = DescriptionEdit->text().toStdU16String();
  return typed;
}

void TAddARINC429Parameter::OKClick() {
  if (!logic_.OKClick(TypedControls())) return;
  RepaintMainGrid();
  accept();
}

void TAddARINC429Parameter::done(int result) {
  CloseDownAdd429Form();
  QDialog::done(result);
}

void TAddARINC429Parameter::CloseDownAdd429Form() { addARINC429.stop(); }

}  // namespace cvx
