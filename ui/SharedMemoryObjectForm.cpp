#include "ui/SharedMemoryObjectForm.h"

#include "engine/channels/SharedMemory.h"

namespace cvx {

TSharedMemoryObjectForm* SharedMemoryObjectForm = nullptr;

QWidget* CreateSharedMemoryObjectForm() {
  SharedMemoryObjectForm = new TSharedMemoryObjectForm();
  return SharedMemoryObjectForm;
}

// A block that cannot be made is in the run log; the formatter then writes no slots.
TSharedMemoryObjectForm::TSharedMemoryObjectForm() { CreateSharedMemoryObject(); }

TSharedMemoryObjectForm::~TSharedMemoryObjectForm() {
  SharedMemory.Close();
  if (SharedMemoryObjectForm == this) SharedMemoryObjectForm = nullptr;
}

}  // namespace cvx
