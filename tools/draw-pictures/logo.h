#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <array>

// The colours of one rendering of the shop's logo.
struct LogoColours {
  QColor body;
  QColor screen;  // the phone's screen and home button, and the gaps between the rays
  QColor wordmark;
  std::array<QColor, 12> facets;  // per ray clockwise from yellow: darker facet, lighter facet
};

LogoColours screenLogoColours();
LogoColours ticketLogoColours();

// Draws the logo with the phone body's top-left corner at `origin`, `scale` times the size of
// the welcome screen's logo; the wordmark only when asked.
void drawLogo(QPainter& painter, QPointF origin, double scale, bool withWordmark,
              const LogoColours& colours);
