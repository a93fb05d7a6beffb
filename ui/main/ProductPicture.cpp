/*
 * Paints the picture in layers, each over the one before: a diagonal gradient, the trace line,
 * then three texts. Sizes and positions are fractions of the widget's rectangle, so one set of
 * numbers serves whatever size the constructor fixes.
 */
#include "ui/main/ProductPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace cvx {

namespace {

// A bus trace across the picture: the product's subject, in the picture's own colours.
void DrawTrace(QPainter& painter, const QRectF& area) {
  QPainterPath trace;
  const qreal base = area.bottom() - area.height() * 0.22;
  const qreal step = area.width() / 24;
  trace.moveTo(area.left(), base);
  for (int i = 0; i < 24; ++i) {
    const qreal x = area.left() + i * step;
    // Qt's y grows downwards, so subtracting raises the line. Steps 0, 3, 5, 6, 9 and 10 are high,
    // 1, 2, 4, 7 and 8 low.
    const qreal level = (i % 3 == 0 || i % 5 == 0) ? base - area.height() * 0.10 : base;
    trace.lineTo(x, level);
    trace.lineTo(x + step, level);
  }
  painter.setPen(QPen(QColor(120, 220, 160), 2));
  painter.drawPath(trace);
}

}  // namespace

ProductPicture::ProductPicture(QSize size, QWidget* parent) : QWidget(parent) { setFixedSize(size); }

void ProductPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  QLinearGradient sky(area.topLeft(), area.bottomRight());
  sky.setColorAt(0, QColor(18, 40, 82));
  sky.setColorAt(1, QColor(6, 14, 34));
  painter.fillRect(area, sky);
  DrawTrace(painter, area);

  QFont title = font();
  // A height of 200 gives a title of 40 pixels; pixels rather than points keep the text in
  // proportion to the picture whatever the screen's resolution.
  title.setPixelSize(static_cast<int>(area.height() * 0.20));
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  const QRectF titleArea(area.left(), area.top() + area.height() * 0.12, area.width(), area.height() * 0.30);
  painter.drawText(titleArea, Qt::AlignCenter, QStringLiteral("Corvexanth"));

  QFont subtitle = font();
  subtitle.setPixelSize(static_cast<int>(area.height() * 0.07));
  painter.setFont(subtitle);
  painter.setPen(QColor(190, 205, 230));
  // Starts where the title's band ends, at 42% of the height, so moving the title moves this too.
  const QRectF subtitleArea(area.left(), titleArea.bottom(), area.width(), area.height() * 0.14);
  painter.drawText(subtitleArea, Qt::AlignCenter, QStringLiteral("ASCB A,B,C,D,E / ARINC Bus Analyzer"));

  QFont version = font();
  version.setPixelSize(static_cast<int>(area.height() * 0.05));
  painter.setFont(version);
  const QRectF versionArea = area.adjusted(0, 0, -area.width() * 0.03, -area.height() * 0.04);
  painter.drawText(versionArea, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Version 15.4"));
}

}  // namespace cvx
