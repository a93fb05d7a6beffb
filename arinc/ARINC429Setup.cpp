/*
 * Builds a modal settings dialog from a painted picture, one box per receive and transmit channel,
 * an adapter list and three buttons, and leaves every decision to its logic_ member. On each show
 * the logic reloads its data, the list is refilled and ShowControls copies the logic's values into
 * the controls; picking another row repeats that last step. An apply button goes the other way:
 * TypedControls gathers the raw contents of the controls and the logic checks, stores and sends
 * them. The global window pointer and the menu command are shared state: constructor and
 * destructor keep them in step with the window's life.
 */
#include "arinc/ARINC429Setup.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/qt/TypingLimit.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TARINC429Setup> ARINC429Setup(CreateARINC429Setup);

// Sets the global itself as well as returning the window, so code that reads ARINC429Setup finds
// the same object.
QWidget* CreateARINC429Setup() {
  ARINC429Setup = new TARINC429Setup();
  return ARINC429Setup;
}

void InstallARINC429SetupCommands() {
  // The lambda captures nothing and reads the global when the command runs, so it follows
  // whichever window exists then. exec() does not return until the dialog is closed.
  WindowCommands.openArinc429Setup = [] { if (ARINC429Setup) ARINC429Setup->exec(); };
}

namespace {

constexpr int kEditLength = 5;

// The picture at the window's left edge: an ARINC-429 word going by on the bus.
class SetupPicture final : public QWidget {
 public:
  explicit SetupPicture(QWidget* parent) : QWidget(parent) { setFixedWidth(130); }

 protected:
  // Everything is scaled from the current height: the word starts at 10 % of it and its 32 steps
  // of 1/40 cover another 80 %, which leaves the bottom tenth for the title.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0, QColor(18, 40, 82));
    sky.setColorAt(1, QColor(6, 14, 34));
    painter.fillRect(area, sky);
    painter.setPen(QPen(QColor(120, 220, 160), 2));
    const qreal x = area.width() * 0.5;
    const qreal step = area.height() / 40;
    for (int bit = 0; bit < 32; ++bit) {
      const qreal y = area.height() * 0.1 + bit * step;
      // Bit 0 is drawn at the top. The word's lowest hex digit is A, binary 1010, so the first
      // four levels go left, right, left, right of the centre line. At the fixed width of 130 the
      // centre is 65 and the two levels are 51 and 79.
      const qreal level = (0xC48D155Au >> bit) & 1 ? x + 14 : x - 14;
      painter.drawLine(QPointF(level, y), QPointF(level, y + step));
      // The crossbar closes each bit cell at full width, even between two equal bits, so that
      // neighbouring cells can be told apart.
      painter.drawLine(QPointF(x - 14, y + step), QPointF(x + 14, y + step));
    }
    QFont title = font();
    title.setPixelSize(18);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(area.adjusted(0, 0, 0, -area.height() * 0.03), Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("ARINC-429"));
  }
};

QLineEdit* MakeEdit(QWidget* parent, const QString& name, bool digitsOnly) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  // setValidator takes no ownership; the edit is passed as the validator's parent so that it is
  // deleted along with the edit.
  edit->setValidator(new TypingLimit(kEditLength, digitsOnly, edit));
  edit->setFixedWidth(70);
  return edit;
}

// A captioned group of radio buttons; their ids are their indexes.
QButtonGroup* MakeRadioGroup(QWidget* parent, QLayout* into, const QString& name, const QString& caption,
                             const QString& first, const QString& second) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  auto* layout = new QHBoxLayout(box);
  // A button group is not a widget and no layout holds it, so the box owns it as parent. It is
  // exclusive by default, which Check relies on to clear the other button.
  auto* buttons = new QButtonGroup(box);
  buttons->setObjectName(name + QStringLiteral("Buttons"));
  int id = 0;
  for (const QString& text : {first, second}) {
    auto* button = new QRadioButton(text, box);
    // Explicit ids make the first text 0 and the second 1; these are the numbers the settings
    // hold, so the order of the two texts matters.
    buttons->addButton(button, id++);
    layout->addWidget(button);
  }
  into->addWidget(box);
  return buttons;
}

void AddCaptionedEdit(QGridLayout* layout, int row, const QString& caption, QLineEdit* edit) {
  layout->addWidget(CaptionFor(edit, caption), row, 0);
  layout->addWidget(edit, row, 1);
}

// What every channel's group box holds: "Active", "Bus Speed", room for more choices and the edits.
struct ChannelBox {
  QGroupBox* box;
  QVBoxLayout* layout;
  // Filled first with the speed group; a transmit channel adds its parity group here afterwards,
  // which places it under the speed and above the edits.
  QVBoxLayout* radios;
  QGridLayout* edits;
  QCheckBox* active;
  QButtonGroup* speed;
};

ChannelBox MakeChannelBox(QWidget* parent, const QString& caption, const QString& name, const QString& channel) {
  ChannelBox made{};
  made.box = new QGroupBox(caption, parent);
  made.box->setObjectName(name);
  made.layout = new QVBoxLayout(made.box);
  made.active = new QCheckBox(QStringLiteral("Active"), made.box);
  made.active->setObjectName(QStringLiteral("ActiveButton") + channel);
  made.layout->addWidget(made.active);
  made.radios = new QVBoxLayout();
  made.layout->addLayout(made.radios);
  made.speed = MakeRadioGroup(made.box, made.radios, QStringLiteral("SpeedGroup") + channel,
                              QStringLiteral("Bus Speed"), QStringLiteral("HIGH"), QStringLiteral("LOW"));
  made.edits = new QGridLayout();
  made.layout->addLayout(made.edits);
  return made;
}

// Any index other than 1 picks the first button, so an odd stored value still leaves one button
// checked: 1 gives button 1, while 0, 7 and -1 give button 0.
void Check(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index == 1 ? 1 : 0)) button->setChecked(true);
}

}  // namespace

// The channel boxes are made first because they fill rx_ and tx_, and the list because it sets
// adapters_; ShowControls and OnFormShow use these without a null test.
TARINC429Setup::TARINC429Setup() {
  setObjectName(QStringLiteral("ARINC429Setup"));
  setWindowTitle(QStringLiteral("ARINC-429 SETUP"));
  setModal(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 8, 8);
  layout->addWidget(new SetupPicture(this));
  auto* controls = new QGridLayout();
  controls->setContentsMargins(0, 8, 0, 0);
  for (int n = 0; n < kA429RxChannels; ++n) controls->addWidget(MakeRxChannel(n), 0, n);
  for (int t = 0; t < kA429TxChannels; ++t) controls->addWidget(MakeTxChannel(t), 1, t);
  // The list and the buttons share the last two columns, which the receive channels size.
  auto* adapterAndButtons = new QHBoxLayout();
  adapterAndButtons->addWidget(MakeAdapterList(), 1);
  adapterAndButtons->addWidget(MakeButtons());
  controls->addLayout(adapterAndButtons, 1, 2, 1, 2);
  layout->addLayout(controls);
  // Ties the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Puts the command in again, since the destructor of an earlier window would have cleared it.
  InstallARINC429SetupCommands();
}

TARINC429Setup::~TARINC429Setup() {
  WindowCommands.openArinc429Setup = nullptr;
  // Clears the global only if it still points here, so that destroying one window does not drop
  // another that has taken its place.
  if (ARINC429Setup == this) ARINC429Setup = nullptr;
}

QWidget* TARINC429Setup::MakeRxChannel(int n) {
  const QString suffix = QString::number(n);
  RxControls& rx = rx_[static_cast<std::size_t>(n)];
  const ChannelBox channel =
      MakeChannelBox(this, QStringLiteral("RX Channel %1").arg(n), QStringLiteral("RXCHAN") + suffix, "RX" + suffix);
  rx.active = channel.active;
  rx.speed = channel.speed;
  // Not limited to digits, because the logic reads a rate as a floating-point number, such as
  // 12.5.
  rx.rate = MakeEdit(channel.box, QStringLiteral("RateEditRX") + suffix, false);
  // Only an initial text: ShowControls overwrites it on every show.
  rx.rate->setText(QStringLiteral("50"));
  AddCaptionedEdit(channel.edits, 0, QStringLiteral("Poll Rate MS"), rx.rate);
  channel.layout->addStretch();
  return channel.box;
}

QWidget* TARINC429Setup::MakeTxChannel(int t) {
  const QString suffix = QString::number(t);
  TxControls& tx = tx_[static_cast<std::size_t>(t)];
  const ChannelBox channel = MakeChannelBox(this, QStringLiteral("TX Channel %1").arg(t),
                                            t == 0 ? QStringLiteral("TXCHAN0") : QStringLiteral("GroupBox1"),
                                            "TX" + suffix);
  tx.active = channel.active;
  tx.speed = channel.speed;
  tx.parity = MakeRadioGroup(channel.box, channel.radios, QStringLiteral("ParityGroupTX") + suffix,
                             QStringLiteral("Parity"), QStringLiteral("ODD"), QStringLiteral("EVEN"));
  tx.rate = MakeEdit(channel.box, QStringLiteral("RateEditTX") + suffix, false);
  AddCaptionedEdit(channel.edits, 0, QStringLiteral("Master Rate MS"), tx.rate);
  // Limited to digits because the logic reads the gap as an integer.
  tx.wordGap = MakeEdit(channel.box, QStringLiteral("TxWordGap") + suffix, true);
  tx.wordGap->setText(QStringLiteral("4"));
  AddCaptionedEdit(channel.edits, 1, QStringLiteral("Word Gap (bits)"), tx.wordGap);
  return channel.box;
}

QWidget* TARINC429Setup::MakeAdapterList() {
  auto* box = new QGroupBox(QStringLiteral("Kestrel-10 ID"), this);
  auto* layout = new QVBoxLayout(box);
  adapters_ = new QListWidget(box);
  adapters_->setObjectName(QStringLiteral("ActiveKestrelListBox"));
  // The list's OnClick: a click or a key that moves the selection.
  connect(adapters_, &QListWidget::currentRowChanged, this, &TARINC429Setup::UseKestrel10DblClick);
  layout->addWidget(adapters_);
  return box;
}

QWidget* TARINC429Setup::MakeButtons() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->addStretch();
  const auto add = [&](const QString& name, const QString& text, void (TARINC429Setup::*handler)()) {
    auto* button = new QPushButton(text, column);
    button->setObjectName(name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in an
    // edit would then click one of them, possibly applying half-typed settings.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
    layout->addWidget(button);
  };
  add(QStringLiteral("ApplyRxButton"), QStringLiteral("Apply Rx Settings"), &TARINC429Setup::ApplyRxButtonClick);
  add(QStringLiteral("ApplyTxButton"), QStringLiteral("Apply Tx Settings"), &TARINC429Setup::ApplyTxButtonClick);
  add(QStringLiteral("EXIT"), QStringLiteral("Exit"), &TARINC429Setup::EXITClick);
  return column;
}

void TARINC429Setup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the main window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) && window->isVisible()) {
      // Subtracting half the dialog's size turns a centre into a top-left corner: with the main
      // window centred on (800, 500), a 600 by 400 dialog has its own centre at (299, 199) and
      // moves to (501, 301). Without a visible main window the position is left alone.
      move(window->geometry().center() - rect().center());
      break;
    }
  }
  OnFormShow();
}

void TARINC429Setup::OnFormShow() {
  logic_.OnFormShow();
  {
    // Clearing a list with a current row reports row -1, which would reach UseKestrel10DblClick
    // and deselect the adapter in the logic before SelectedLine() is read below. With the signals
    // held back, ShowControls has to be called explicitly after this block.
    const QSignalBlocker filling(adapters_);
    adapters_->clear();
    for (const std::string& line : logic_.AdapterLines()) adapters_->addItem(QString::fromStdString(line));
    adapters_->setCurrentRow(logic_.SelectedLine());
  }
  ShowControls();
}

// Refills all the controls from the newly selected record, so text typed for the previous adapter
// and not applied is lost. The row is -1 when nothing is current.
void TARINC429Setup::UseKestrel10DblClick() {
  logic_.UseKestrel10DblClick(adapters_->currentRow());
  ShowControls();
}

void TARINC429Setup::ShowControls() {
  const A429SetupControls& shown = logic_.Controls();
  for (std::size_t n = 0; n < rx_.size(); ++n) {
    rx_[n].active->setChecked(shown.rx[n].active);
    Check(rx_[n].speed, shown.rx[n].speed);
    rx_[n].rate->setText(QString::fromStdString(shown.rx[n].pollRate));
  }
  for (std::size_t t = 0; t < tx_.size(); ++t) {
    tx_[t].active->setChecked(shown.tx[t].active);
    Check(tx_[t].speed, shown.tx[t].speed);
    Check(tx_[t].parity, shown.tx[t].parity);
    tx_[t].rate->setText(QString::fromStdString(shown.tx[t].masterRate));
    tx_[t].wordGap->setText(QString::fromStdString(shown.tx[t].wordGap));
  }
}

// Takes the texts unchecked, since the logic does the parsing and the refusing. checkedId() is -1
// when no button is checked, which the logic's ChoiceIndex turns into 0.
A429SetupControls TARINC429Setup::TypedControls() const {
  A429SetupControls typed;
  for (std::size_t n = 0; n < rx_.size(); ++n) {
    typed.rx[n] = {rx_[n].active->isChecked(), rx_[n].speed->checkedId(), rx_[n].rate->text().toStdString()};
  }
  for (std::size_t t = 0; t < tx_.size(); ++t) {
    typed.tx[t] = {tx_[t].active->isChecked(), tx_[t].speed->checkedId(), tx_[t].parity->checkedId(),
                   tx_[t].rate->text().toStdString(), tx_[t].wordGap->text().toStdString()};
  }
  return typed;
}

// The result is not needed here: the logic has already shown its message, and the controls are not
// rewritten, so a refused text stays in its edit to be corrected.
void TARINC429Setup::ApplyRxButtonClick() { logic_.ApplyRxButtonClick(TypedControls()); }

void TARINC429Setup::ApplyTxButtonClick() { logic_.ApplyTxButtonClick(TypedControls()); }

// Ends exec() and hides the dialog without deleting it. Edits not applied are dropped, because the
// next show refills the controls.
void TARINC429Setup::EXITClick() { accept(); }

}  // namespace cvx
