// "Kestrel-10 Media Format": the warning before a microSD card is formatted, with the choice to fetch the
// card's configuration files first and put them back afterwards. Any close but OK counts as Cancel.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace cvx {

class TKest10FormatForm1 final : public QDialog {
 public:
  static constexpr std::uint8_t kCancelled = 255;
  static constexpr std::uint8_t kAccepted = 0;

  TKest10FormatForm1();
  ~TKest10FormatForm1() override;

  // Shown modally, centred on owner: nothing when cancelled, else whether "Retrieve and Restore all .cfg
  // Files" is checked.
  std::optional<bool> ConfirmMicroSdFormat(const QWidget& owner);

  void FormShow() { cancelled = kCancelled; }
  void OkButtonClick();
  void CancelButtonClick();

  std::uint8_t cancelled = kCancelled;
  QLabel* Label1 = nullptr;
  QCheckBox* CfgSaveCheckBox = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TKest10FormatForm1* Kest10FormatForm1;
QWidget* CreateKest10FormatForm1();

}  // namespace cvx
