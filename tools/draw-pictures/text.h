#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

enum class Weight { Semibold, Regular };

// One line of screen text: its ink fills `box` horizontally (letter spacing absorbs the face's
// own width), its capitals are `capHeight` rows tall and stand on pixel row `baseline`.
struct TextLine {
  QString text;
  Weight weight;
  double capHeight;
  int baseline;
  QRectF box;
};

// Loads the two Open Sans files; throws std::runtime_error when one cannot be loaded.
void loadFonts();

void drawText(QPainter& painter, const TextLine& line, const QColor& colour);
