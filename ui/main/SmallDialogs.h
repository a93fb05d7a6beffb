// The small dialogs of the main window and the receive set-up, made once at start and hidden when closed:
// the byte-count prompt, the channel-number editor and its overlap warning, the file pick list and the
// name prompt. Their rules live in ChannelGridEditing.h and FileNamePrompts.h; these classes bind controls.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "engine/channels/ChannelMapPeers.h"
#include "ui/MainFormAccess.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvx {

// "How Many Bytes to Copy", the channel map's byte-count prompt while it exists.
class THowManyBytes final : public QDialog, public ByteCountPrompt {
 public:
  THowManyBytes();
  ~THowManyBytes() override;

  std::optional<std::string> AskBytesToCopy(const std::string& parameterName, std::int32_t byteCount) override;
  void ButtonClick();

  QLineEdit* ParamNameEdit = nullptr;
  QLineEdit* BytesEdit = nullptr;
  QPushButton* Button = nullptr;
};

// "Channel Overlap Warning": the new channel against the occupied one.
class TChannelOverlap final : public QDialog {
 public:
  TChannelOverlap();
  ~TChannelOverlap() override;

  // Shown modally with the two channel numbers.
  void ShowOverlap(std::uint32_t newChannel, std::uint32_t currentChannel);
  void OKButtonClick();

  QLabel* Panel1 = nullptr;
  QLabel* Panel2 = nullptr;
  QPushButton* OKButton = nullptr;
};

// "Change Channel Number", the channel-number prompt of "Change Channel" while it exists.
class TChangeChannelNumberForm final : public QDialog, public ChannelNumberPrompt {
 public:
  TChangeChannelNumberForm();
  ~TChangeChannelNumberForm() override;

  std::optional<std::uint32_t> AskChannelNumber(std::int32_t entry, std::uint32_t channel) override;
  // OK: an empty or too large number keeps the dialog open; an overlap warns once per overlapped row and
  // closes without a change; any other number closes with it.
  void Button1Click();

  QLineEdit* ChanEdit = nullptr;
  QPushButton* Button1 = nullptr;

 private:
  std::int32_t entry_ = -1;
  std::uint32_t present_ = 0;
  std::optional<std::uint32_t> chosen_;
};

// "[ASCB-D Diz Adazez]  Select File", the file pick list while it exists.
class TSelectFileForm final : public QDialog, public FileListPrompt {
 public:
  TSelectFileForm();
  ~TSelectFileForm() override;

  void SetTitle(const std::string& title) override;
  bool FillFileList(const std::string& folder, const std::string& pattern) override;
  std::optional<std::string> ChooseFile() override;
  // "Select" and a double click: the selected file, when there is one.
  void SelectBtnClick();
  void SelectCancelBtnClick();

  bool Accepted() const { return accepted_; }
  int SelectedIndex() const { return selectedIndex_; }
  const std::string& SelectedFileName() const { return selectedFileName_; }

  QLabel* SelectFileTitle = nullptr;
  QListWidget* FileListBox = nullptr;
  QPushButton* SelectBtn = nullptr;
  QPushButton* SelectCancelBtn = nullptr;

 private:
  bool accepted_ = false;
  int selectedIndex_ = -1;
  std::string selectedFileName_;
  std::string listedFolder_;
};

// "[ASCB-D Diz Adazez]", the name prompt of a file in the CONFIG folder.
class TSaveAsForm final : public QDialog {
 public:
  TSaveAsForm();
  ~TSaveAsForm() override;

  // Shown modally with the label's text; the path of the name typed, nothing after Cancel.
  std::optional<std::string> AskPath(const std::string& label);
  // OK: the CONFIG folder + the name; an empty name or one that would leave the folder does nothing.
  void SaveMapFileAsBtnClick();
  void SaveAsCancelBtnClick();

  bool Accepted() const { return accepted_; }
  const std::string& ChosenPath() const { return chosenPath_; }

  QLabel* SaveAsLabel = nullptr;
  QLineEdit* SaveAsFileEdit = nullptr;
  QPushButton* SaveMapFileAsBtn = nullptr;
  QPushButton* SaveAsCancelBtn = nullptr;

 private:
  bool accepted_ = false;
  std::string chosenPath_;
};

extern THowManyBytes* HowManyBytes;
extern TChannelOverlap* ChannelOverlap;
extern TChangeChannelNumberForm* ChangeChannelNumberForm;
extern TSelectFileForm* SelectFileForm;
extern TSaveAsForm* SaveAsForm;
QWidget* CreateHowManyBytes();
QWidget* CreateChannelOverlap();
QWidget* CreateChangeChannelNumberForm();
QWidget* CreateSelectFileForm();
QWidget* CreateSaveAsForm();

}  // namespace cvx
