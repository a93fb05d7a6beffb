/*
 * Builds the modal about box and publishes the command that shows it. The constructor stores a
 * function in WindowCommands that runs the box through the global pointer, and the destructor
 * clears both, so a command given after that finds nothing to run.
 */
#include "ui/main/AboutBoxForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MainFormAccess.h"
#include "ui/main/BuildStamp.h"
#include "ui/main/ProductPicture.h"

namespace cvx {

TAboutBox* AboutBox = nullptr;

QWidget* CreateAboutBox() {
  AboutBox = new TAboutBox();
  return AboutBox;
}

TAboutBox::TAboutBox() {
  setWindowTitle(QStringLiteral("About"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new ProductPicture(QSize(360, 200), this));
  auto* version = new QLabel(QStringLiteral("Corvexanth  Version 15.4\nBuilt %1").arg(QLatin1String(BuildStamp())),
                             this);
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(version);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TAboutBox::AboutBoxOkBtnClick);
  buttons->addWidget(ok);
  buttons->addStretch();
  layout->addLayout(buttons);
  // The dialog keeps to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  WindowCommands.showAboutBox = [] { if (AboutBox) AboutBox->exec(); };
}

TAboutBox::~TAboutBox() {
  WindowCommands.showAboutBox = nullptr;
  // Another box may have taken the global since; it is left alone.
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::AboutBoxOkBtnClick() { accept(); }

}  // namespace cvx
