/*
 * Builds the group view window and drives its check from the event loop. CheckAllGroups starts the
 * check and a timer; each tick runs PollCheck, which gives the check one turn and, once it reports
 * its end, stops the timer and has ShowLists fill both lists. Between ticks the event loop is
 * free, so the window still answers while a check runs. The constructor installs the command that
 * opens the window and the destructor removes it.
 */
#include "ui/inspector/GroupViewForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TGroupViewForm> GroupViewForm(CreateGroupViewForm);

// The holder is set here so that GroupViewForm names the new window; the destructor empties it
// again.
QWidget* CreateGroupViewForm() {
  GroupViewForm = new TGroupViewForm();
  return GroupViewForm;
}

void InstallGroupViewCommands() {
  WindowCommands.openGroupView = ShowGroupViewForm;
}

void ShowGroupViewForm() {
  ShowModeless(GroupViewForm);
}

namespace {

// Each step waits for one pass of the display refresh, some 10 ms: the poll keeps up without spinning.
constexpr int kPollMs = 2;

// The minimum width is thirty capital M's in the list's own font, so it grows with the font.
QListWidget* GroupList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QLatin1String(name));
  list->setMinimumSize(list->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30, 320);
  return list;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QLatin1String(caption), parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

void Fill(QListWidget& list, const std::vector<std::string>& lines) {
  list.clear();
  for (const std::string& line : lines) list.addItem(Latin1Text(line));
}

}  // namespace

TGroupViewForm::TGroupViewForm() {
  setObjectName(QStringLiteral("GroupViewForm"));
  setWindowTitle(Latin1Text(kGroupViewCaption));
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QGridLayout();
  FVGVList = GroupList(this, "FVGVList");
  SCGVList = GroupList(this, "SCGVList");
  lists->addWidget(new QLabel(Latin1Text(kFreshAndValidHeading), this), 0, 0);
  lists->addWidget(new QLabel(Latin1Text(kStaleOrCorruptHeading), this), 0, 1);
  lists->addWidget(FVGVList, 1, 0);
  lists->addWidget(SCGVList, 1, 1);
  // The stretch factor gives spare height to the lists and none to the button row.
  layout->addLayout(lists, 1);
  auto* buttons = new QHBoxLayout();
  RefreshGVBtn = Button(this, "RefreshGVBtn", "Refresh");
  AutoRefreshGVBtn = Button(this, "AutoRefreshGVBtn", "Refresh");
  // It has no action.
  AutoRefreshGVBtn->setEnabled(false);
  CloseGVBtn = Button(this, "CloseGVBtn", "Close");
  SaveGVToFileBtn = Button(this, "SaveGVToFileBtn", "Save to file");
  for (QPushButton* button : {RefreshGVBtn, AutoRefreshGVBtn, CloseGVBtn, SaveGVToFileBtn}) buttons->addWidget(button);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(RefreshGVBtn, &QPushButton::clicked, this, &TGroupViewForm::RefreshGVBtnClick);
  connect(CloseGVBtn, &QPushButton::clicked, this, &TGroupViewForm::CloseGVBtnClick);
  connect(SaveGVToFileBtn, &QPushButton::clicked, this, &TGroupViewForm::SaveGVToFileBtnClick);

  poller_.setInterval(kPollMs);
  connect(&poller_, &QTimer::timeout, this, &TGroupViewForm::PollCheck);
  InstallGroupViewCommands();
}

// check_ is destroyed after this body and cancels a check still running; that touches no widget of
// the window.
TGroupViewForm::~TGroupViewForm() {
  poller_.stop();
  WindowCommands.openGroupView = nullptr;
  if (GroupViewForm == this) GroupViewForm = nullptr;
}

// A call during a check returns before it clears anything. Refresh then stays disabled until
// ShowLists enables it.
void TGroupViewForm::CheckAllGroups() {
  if (check_.Running()) return;
  FVGVList->clear();
  SCGVList->clear();
  RefreshGVBtn->setEnabled(false);
  check_.Start();
  poller_.start();
}

void TGroupViewForm::PollCheck() {
  if (check_.Poll()) return;
  poller_.stop();
  ShowLists();
}

void TGroupViewForm::ShowLists() {
  Fill(*FVGVList, check_.Lists().freshAndValid);
  Fill(*SCGVList, check_.Lists().staleOrCorrupt);
  RefreshGVBtn->setEnabled(true);
}

void TGroupViewForm::SaveGVToFileBtnClick() { SaveGroupViewSnapshot(check_.Lists()); }

// Cancel comes before ShowLists because it makes the lists from the marks gathered so far.
// ShowLists also enables Refresh again, which would otherwise stay disabled when the window is
// next shown.
void TGroupViewForm::closeEvent(QCloseEvent* event) {
  if (check_.Running()) {
    check_.Cancel();
    poller_.stop();
    ShowLists();
  }
  event->accept();
}

}  // namespace cvx
