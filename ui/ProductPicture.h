// The product picture shown by the splash window and the about box, drawn here rather than loaded.
#pragma once

#include <QWidget>

namespace cvx {

class ProductPicture final : public QWidget {
 public:
  explicit ProductPicture(QSize size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// "Feb 10 2020  20:33:26": the date and time this program was built.
const char* BuildStamp();

}  // namespace cvx
