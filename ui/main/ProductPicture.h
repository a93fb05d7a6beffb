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

}  // namespace cvx
