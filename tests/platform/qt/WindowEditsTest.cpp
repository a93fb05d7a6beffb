/*
 * Checks that a caption made for a control becomes the name a screen reader gives it. Each kind of
 * control is put into a titled group box, given a caption and then asked for its name through Qt's
 * accessibility interface, where the group's title must not take the caption's place.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <functional>

#include "platform/qt/WindowEdits.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace cvx {
namespace {

// What a screen reader takes as the control's name: a combo box names its current item here, and is
// labelled by its caption.
QString ReadName(QWidget* control) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  if (!qobject_cast<QComboBox*>(control)) return accessible->text(QAccessible::Name);
  const auto labels = accessible->relations(QAccessible::Label);
  // Without a label the name is empty, so the comparison in the test fails instead of reading from
  // an empty list.
  return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
}

TEST(CaptionFor, NamesTheControlInsideATitledGroupByItsCaptionNotTheTitle) {
  testing::QtTestApplication application;
  // Each entry makes its control only when called, since the parent group is new in every round.
  const struct {
    const char* kind;
    std::function<QWidget*(QWidget*)> make;
  } controls[] = {
      {"edit", [](QWidget* parent) { return new QLineEdit(QStringLiteral("typed"), parent); }},
      {"combo box",
       [](QWidget* parent) {
         auto* box = new QComboBox(parent);
         box->addItems({QStringLiteral("First item"), QStringLiteral("Second item")});
         return box;
       }},
      {"check box without text", [](QWidget* parent) { return new QCheckBox(parent); }},
      {"spin box", [](QWidget* parent) { return new QSpinBox(parent); }},
  };
  for (const auto& c : controls) {
    // The group owns the control and its caption, and deletes both at the end of the round.
    QGroupBox group(QStringLiteral("Recording"));
    QWidget* control = c.make(&group);
    QLabel* caption = CaptionFor(control, QStringLiteral("&File Limit (minutes)"));
    EXPECT_EQ(caption->parentWidget(), &group) << c.kind;
    EXPECT_EQ(caption->buddy(), control) << c.kind;
    // The ampersand marks the shortcut letter and is not part of the name read out.
    EXPECT_EQ(ReadName(control), QStringLiteral("File Limit (minutes)")) << c.kind;
  }
}

}  // namespace
}  // namespace cvx
