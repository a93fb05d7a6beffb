// Every edit, text box, combo box, spin box, slider and check box of every window of the program, as a
// screen reader or an outside driver finds it: by the words of the caption a person reads beside it, never
// by its group's title; and every "?" help button by what its tool tip says it explains. Each window is
// shown offscreen, each page of its tabs and stacks in turn; the caption beside a control is found by where
// it shows, not by how the window wired it.
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "app/StartupWindowTable.h"
#include "engine/FolderTree.h"
#include "platform/ByteRecord.h"
#include "rxsetup/HardwareSets.h"
#include "tests/ui/ProgramFixture.h"
#include "transmit/windows/ASCBParamTxForm.h"
#include "ui/main/Main.h"

namespace cvx::testing {
namespace {

// Controls with no caption of their own beside them (window, control), and the name each carries; none
// for those read by what stands beside them.
const std::map<std::pair<std::string, std::string>, std::string> kUncaptioned = {
    // The word count, read after the RX/TX panel beside it.
    {{"ARINC429InteractiveForm", "PacketCountEdit"}, ""},
    // Its caption is the chosen parameter's kind of rate, empty until a parameter is chosen.
    {{"ARINC429InteractiveForm", "SelectedParameterBusRate"}, ""},
    // The filter's text, between the buttons that apply and clear it.
    {{"XLSASCBImportForm", "FilterEdit"}, "Filter"},
    // The steps of the window, under the rate and the description.
    {{"AddARINC429Parameter", "InstructionsRichEdit1"}, "Instructions"},
};

QString Plain(QString text) {
  text.remove(QLatin1Char('&'));
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text.trimmed();
}

bool IsCheckedControl(QWidget* widget) {
  // An editable combo box's and a spin box's own line edits are parts of them, not controls beside them.
  if (qobject_cast<QComboBox*>(widget->parentWidget()) || qobject_cast<QAbstractSpinBox*>(widget->parentWidget())) {
    return false;
  }
  return qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) || qobject_cast<QCheckBox*>(widget) ||
         qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
         qobject_cast<QTextEdit*>(widget) || qobject_cast<QSlider*>(widget);
}

bool IsHelpButton(QWidget* widget) {
  auto* button = qobject_cast<QPushButton*>(widget);
  return button != nullptr && button->text() == QStringLiteral("?");
}

// What a screen reader says the control is. A combo box's name here is its current item; its caption
// reaches the reader as what it is labelled by, a buddy label before its group.
QString ReadName(QWidget* control) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  if (accessible == nullptr) return {};
  if (!qobject_cast<QComboBox*>(control)) return Plain(accessible->text(QAccessible::Name));
  const auto labels = accessible->relations(QAccessible::Label);
  return labels.isEmpty() ? QString() : Plain(labels.front().first->text(QAccessible::Name));
}

QRect InWindow(const QWidget& widget) { return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()}; }

bool SameRow(const QRect& a, const QRect& b) { return a.top() < b.bottom() && b.top() < a.bottom(); }
bool SameColumn(const QRect& a, const QRect& b) { return a.left() < b.right() && b.left() < a.right(); }

// The frame inside which a control's caption shows: its group, its page, or its window.
QWidget* FrameOf(QWidget* control) {
  for (QWidget* widget = control->parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
    if (widget->isWindow() || qobject_cast<QGroupBox*>(widget) || qobject_cast<QStackedWidget*>(widget->parentWidget())) {
      return widget;
    }
  }
  return control->window();
}

// The shown captions of the control's frame; a framed label is a value the window shows, not a caption.
std::vector<QLabel*> CaptionsAround(QWidget* control) {
  std::vector<QLabel*> captions;
  for (QLabel* label : FrameOf(control)->findChildren<QLabel*>()) {
    if (label->isVisibleTo(control->window()) && label->frameShape() == QFrame::NoFrame &&
        !Plain(label->text()).isEmpty()) {
      captions.push_back(label);
    }
  }
  return captions;
}

QLayout* LayoutIn(QLayout* layout, QWidget* widget) {
  if (layout->indexOf(widget) >= 0) return layout;
  for (int i = 0; i < layout->count(); ++i) {
    if (QLayout* inner = layout->itemAt(i)->layout()) {
      if (QLayout* found = LayoutIn(inner, widget)) return found;
    }
  }
  return nullptr;
}

// The innermost layout that places the widget.
QLayout* LayoutHolding(QWidget* widget) {
  QWidget* parent = widget->parentWidget();
  return parent != nullptr && parent->layout() != nullptr ? LayoutIn(parent->layout(), widget) : nullptr;
}

struct Nearest {
  QLabel* label = nullptr;
  int gap = 0;
  void Offer(QLabel* candidate, int distance) {
    if (label == nullptr || distance < gap) {
      label = candidate;
      gap = distance;
    }
  }
};

// A column heading of a table: above the control and right of its row's caption, in a row of captions
// alone.
bool IsColumnHeading(QLabel* heading, QLabel* rowCaption, const std::vector<QLabel*>& captions, QWidget* control) {
  const QRect place = InWindow(*heading);
  if (place.left() <= InWindow(*rowCaption).right()) return false;
  const QList<QWidget*> others = FrameOf(control)->findChildren<QWidget*>();
  const bool controlsInRow = std::any_of(others.begin(), others.end(), [&](QWidget* other) {
    return IsCheckedControl(other) && other->isVisible() && SameRow(InWindow(*other), place);
  });
  const bool otherHeadings = std::any_of(captions.begin(), captions.end(), [&](QLabel* other) {
    return other != heading && SameRow(InWindow(*other), place);
  });
  return !controlsInRow && otherHeadings;
}

// The one control of a titled group is captioned by the title.
std::optional<QString> SoleControlsTitle(QWidget* control) {
  auto* group = qobject_cast<QGroupBox*>(FrameOf(control));
  if (group == nullptr || group->title().isEmpty()) return std::nullopt;
  const QList<QWidget*> inGroup = group->findChildren<QWidget*>();
  const auto shownControls =
      std::count_if(inGroup.begin(), inGroup.end(), [](QWidget* w) { return IsCheckedControl(w) && w->isVisible(); });
  if (shownControls != 1) return std::nullopt;
  return Plain(group->title());
}

// What a person reads beside the control: a check box's own text; else the caption on its left (for a
// check box also on its right), a figure of a table read by its column's heading before its row's caption
// ("A429 File Size"); else the caption right above or right under it, the one laid out with it before the
// nearer; else its group's title when it is the group's one control.
std::optional<QString> CaptionPersonReads(QWidget* control) {
  if (auto* box = qobject_cast<QCheckBox*>(control); box != nullptr && !Plain(box->text()).isEmpty()) {
    return Plain(box->text());
  }
  const QRect at = InWindow(*control);
  const std::vector<QLabel*> captions = CaptionsAround(control);
  Nearest left, right, above, below;
  for (QLabel* label : captions) {
    const QRect place = InWindow(*label);
    if (SameRow(place, at) && place.right() < at.left()) left.Offer(label, at.left() - place.right());
    if (SameRow(place, at) && place.left() > at.right() && qobject_cast<QCheckBox*>(control)) {
      right.Offer(label, place.left() - at.right());
    }
    if (SameColumn(place, at) && place.bottom() < at.top()) above.Offer(label, at.top() - place.bottom());
    if (SameColumn(place, at) && place.top() > at.bottom()) below.Offer(label, place.top() - at.bottom());
  }
  if (left.label != nullptr) {
    if (above.label != nullptr && IsColumnHeading(above.label, left.label, captions, control)) {
      return Plain(above.label->text()) + QLatin1Char(' ') + Plain(left.label->text());
    }
    return Plain(left.label->text());
  }
  if (right.label != nullptr) return Plain(right.label->text());
  const int lineHeight = control->fontMetrics().height();
  if (above.label != nullptr && above.gap >= lineHeight) above = {};
  if (below.label != nullptr && below.gap >= lineHeight) below = {};
  if (above.label != nullptr && below.label != nullptr) {
    QLayout* layout = LayoutHolding(control);
    const bool aboveWith = LayoutHolding(above.label) == layout;
    const bool belowWith = LayoutHolding(below.label) == layout;
    if (aboveWith != belowWith) return Plain((belowWith ? below : above).label->text());
    return Plain((below.gap < above.gap ? below : above).label->text());
  }
  if (above.label != nullptr) return Plain(above.label->text());
  if (below.label != nullptr) return Plain(below.label->text());
  return SoleControlsTitle(control);
}

struct Finding {
  std::string window;
  std::string control;
  std::string kind;
  std::string reads;
  std::string beside;  // "-" when nothing is beside it
  bool shown = true;
};

std::string Text(const QString& text) { return text.toLatin1().replace('\n', ' ').toStdString(); }

// Not every window class declares itself to Qt's meta-object system; each names itself.
std::string WindowName(const QWidget& window) {
  if (!window.objectName().isEmpty()) return Text(window.objectName());
  const std::string className = window.metaObject()->className();
  if (className.rfind("cvx::", 0) == 0) return className.substr(5);
  return window.windowTitle().isEmpty() ? className : Text(window.windowTitle());
}

class AccessibleNamesTest : public ProgramFixture {
 protected:
  // One saved hardware set, so that the receive set-up shows a set's tab.
  void StartWithASavedSet() {
    CreateFolderTree();
    HardwareSetTable sets;
    HardwareSetRecord& set = sets.records[static_cast<std::size_t>(sets.count++)];
    SetFixedText(set.SetName, "Hangar 2");
    ASSERT_TRUE(WriteHardwareSets(Paths.hardwareSetFile, sets));
    Start(kStartupWindowTable);
    // The windows that wait for their first use are walked too.
    MakeWaitingWindows(kStartupWindowTable);
    for (int bus : {0, 1}) ShowASCBParamTxForm1(bus);
    // The playback position, shown while a recording plays.
    MainForm->PlaybackPosLabel->show();
    MainForm->PlaybackTrackBar->show();
  }

  // Every control shown on the window's current pages, once.
  void Walk(QWidget& window, std::set<QWidget*>& seen, std::vector<Finding>& findings) {
    QCoreApplication::processEvents();
    for (QWidget* control : window.findChildren<QWidget*>()) {
      const bool help = IsHelpButton(control);
      if (control->window() != &window || !(help || IsCheckedControl(control)) || !control->isVisibleTo(&window) ||
          !seen.insert(control).second) {
        continue;
      }
      // A help button is named by what its tool tip says it explains.
      const std::optional<QString> caption =
          help ? (control->toolTip().isEmpty() ? std::nullopt : std::optional<QString>(Plain(control->toolTip())))
               : CaptionPersonReads(control);
      findings.push_back({WindowName(window), control->objectName().toStdString(),
                          control->metaObject()->className(), Text(ReadName(control)),
                          caption ? Text(*caption) : std::string("-")});
      // An editable combo box's text is read on its own, by the combo box's caption.
      if (auto* combo = qobject_cast<QComboBox*>(control); combo != nullptr && combo->lineEdit() != nullptr) {
        findings.push_back({WindowName(window), control->objectName().toStdString() + " text", "QLineEdit",
                            Text(ReadName(combo->lineEdit())), findings.back().beside});
      }
    }
  }

  std::vector<Finding> WalkEveryPage(QWidget& window) {
    window.show();
    std::set<QWidget*> seen;
    std::vector<Finding> findings;
    Walk(window, seen, findings);
    for (QStackedWidget* stack : window.findChildren<QStackedWidget*>()) {
      const int shown = stack->currentIndex();
      for (int page = 0; page < stack->count(); ++page) {
        stack->setCurrentIndex(page);
        Walk(window, seen, findings);
      }
      stack->setCurrentIndex(shown);
    }
    for (QWidget* control : window.findChildren<QWidget*>()) {
      if (control->window() == &window && (IsCheckedControl(control) || IsHelpButton(control)) &&
          seen.count(control) == 0) {
        findings.push_back({WindowName(window), control->objectName().toStdString(), control->metaObject()->className(),
                            Text(ReadName(control)), "", false});
      }
    }
    window.hide();
    return findings;
  }
};

TEST_F(AccessibleNamesTest, EveryControlOfEveryWindowIsNamedByTheCaptionBesideIt) {
  StartWithASavedSet();
  std::vector<std::string> windows;
  std::vector<Finding> findings;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog) continue;
    windows.push_back(WindowName(*window));
    for (Finding& finding : WalkEveryPage(*window)) findings.push_back(std::move(finding));
  }

  ASSERT_TRUE(QDir().mkpath(QStringLiteral(CORVEXANTH_SCREENSHOT_DIR)));
  std::ofstream table(CORVEXANTH_SCREENSHOT_DIR "/accessible-names.md");
  table << "| window | control | kind | a screen reader reads | beside it |\n|---|---|---|---|---|\n";
  for (const Finding& f : findings) {
    table << "| " << f.window << " | " << f.control << " | " << f.kind << " | " << f.reads << " | "
          << (f.shown ? f.beside : "(never shown)") << " |\n";
  }
  for (const Finding& f : findings) {
    if (!f.shown) continue;
    if (const auto uncaptioned = kUncaptioned.find({f.window, f.control}); uncaptioned != kUncaptioned.end()) {
      if (!uncaptioned->second.empty()) EXPECT_EQ(f.reads, uncaptioned->second) << f.window << " " << f.control;
      continue;
    }
    if (f.beside == "-") {
      ADD_FAILURE() << f.window << " " << f.control << ": no caption beside it";
      continue;
    }
    EXPECT_EQ(f.reads, f.beside) << f.window << " " << f.control << " (" << f.kind << ")";
  }
  std::sort(windows.begin(), windows.end());
  table << "\nWindows walked:";
  for (const std::string& window : windows) table << " " << window << ";";
  table << "\n";
  // Every start-up window and both parameter-transmit windows.
  EXPECT_EQ(windows.size(), kStartupWindowTable.size() + 2);
}

}  // namespace
}  // namespace cvx::testing
