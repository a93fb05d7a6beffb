// The window that holds the shared-memory block for other programs: made at start, never shown.
#pragma once

#include <QWidget>

namespace cvx {

class TSharedMemoryObjectForm final : public QWidget {
 public:
  TSharedMemoryObjectForm();
  ~TSharedMemoryObjectForm() override;
};

extern TSharedMemoryObjectForm* SharedMemoryObjectForm;
QWidget* CreateSharedMemoryObjectForm();

}  // namespace cvx
