// The "XLS MAP IMPORT" window: shown while the query-results import reads its workbook, counting the
// rows read, and hidden 3 s after the import ends. Made at start; it installs itself as the import's
// progress display and the import as the File menu's query-results command.
#pragma once

#include <QDialog>

#include "dbtools/XlsMapImport.h"

class QLineEdit;
class QTimer;

namespace cvx {

class TXLSProgressForm final : public QDialog, public XlsImportProgress {
 public:
  TXLSProgressForm();
  ~TXLSProgressForm() override;

  void Start() override;
  void Count(long count) override;
  void Finish() override;

  QLineEdit* Counter = nullptr;

 private:
  QTimer* hideTimer_ = nullptr;
};

extern TXLSProgressForm* XLSProgressForm;
QWidget* CreateXLSProgressForm();

}  // namespace cvx
