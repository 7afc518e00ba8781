#include "logo.h"

#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cmath>
#include <vector>

namespace {

// All measures below are pixels of the welcome screen's logo, from the phone body's top-left.
constexpr QRectF kBody(0, 0, 139, 246);
constexpr double kBodyRadius = 25;
constexpr QRectF kScreen(13, 15, 113, 189);
constexpr double kScreenRadius = 10;
constexpr QRectF kHomeButton(57, 210, 25, 28);
// The rays meet 73 % across and 22 % down the screen.
constexpr QPointF kRayCentre(13 + 0.73 * 113, 15 + 0.22 * 189);
// Rays are cut off 7 pixels inside the screen's edges.
constexpr double kTop = 22, kRight = 119, kBottom = 197, kLeft = 20;
constexpr double kApexGap = 3;
constexpr QRectF kWordmarkFirst(154, 55, 330, 113);
constexpr QRectF kWordmarkSecond(315, 195, 169, 35);

QPointF along(QPointF from, QPointF to, double t) { return from + (to - from) * t; }

void fill(QPainter& painter, const QPolygonF& polygon, const QColor& colour) {
  painter.setBrush(colour);
  painter.drawPolygon(polygon);
}

// Each wedge starts a little way out from the rays' centre, so that white parts them there too.
QPointF apexTowards(QPointF end) {
  const QLineF axis(kRayCentre, end);
  return along(kRayCentre, end, kApexGap / axis.length());
}

void drawRays(QPainter& painter, const LogoColours& c) {
  painter.setPen(Qt::NoPen);
  // Each wedge is painted whole in one facet's colour and the other facet laid over it, so that
  // no seam of the screen shows between the two.

  // Yellow, up and to the left: darker facet on the lower side.
  {
    const QPointF a(24, kTop), b(76, kTop), m = along(a, b, 0.5), o = apexTowards(m);
    fill(painter, QPolygonF({o, a, b}), c.facets[0]);
    fill(painter, QPolygonF({o, m, b}), c.facets[1]);
  }
  // Green, into the top-right corner: darker facet on the right side.
  {
    const QPointF a(94, kTop), corner(kRight, kTop), b(kRight, 41), o = apexTowards(corner);
    fill(painter, QPolygonF({o, a, corner, b}), c.facets[2]);
    fill(painter, QPolygonF({o, a, corner}), c.facets[3]);
  }
  // Blue, to the right: darker facet on the lower side.
  {
    const QPointF a(kRight, 61), b(kRight, 108), m = along(a, b, 0.5), o = apexTowards(m);
    fill(painter, QPolygonF({o, a, b}), c.facets[4]);
    fill(painter, QPolygonF({o, a, m}), c.facets[5]);
  }
  // Indigo, down and to the right: a lighter piece at the wide end.
  {
    const QPointF a(115, kBottom), b(80, kBottom), o = apexTowards(along(a, b, 0.5));
    const QPointF pa = along(o, a, 0.72), pb = along(o, b, 0.72);
    fill(painter, QPolygonF({o, a, b}), c.facets[6]);
    fill(painter, QPolygonF({pa, a, b, pb}), c.facets[7]);
  }
  // Purple, down and to the left: darker at the wide end, lighter towards the centre.
  {
    const QPointF a(57, kBottom), b(21, kBottom), o = apexTowards(along(a, b, 0.5));
    const QPointF pa = along(o, a, 0.55), pb = along(o, b, 0.55);
    fill(painter, QPolygonF({o, a, b}), c.facets[8]);
    fill(painter, QPolygonF({o, pa, pb}), c.facets[9]);
  }
  // Red, to the left: darker facet on the upper side.
  {
    const QPointF a(kLeft, 113), b(kLeft, 63), m = along(a, b, 0.5), o = apexTowards(m);
    fill(painter, QPolygonF({o, a, b}), c.facets[10]);
    fill(painter, QPolygonF({o, a, m}), c.facets[11]);
  }
}

// A polyline whose corners are rounded off with radius r (clamped to half of each segment).
QPainterPath rounded(const std::vector<QPointF>& points, double r, bool closed) {
  QPainterPath path;
  const std::size_t n = points.size();
  auto corner = [&](std::size_t i, QPointF& in, QPointF& out) {
    const QPointF p = points[i];
    const QPointF prev = points[(i + n - 1) % n];
    const QPointF next = points[(i + 1) % n];
    const double lin = QLineF(p, prev).length(), lout = QLineF(p, next).length();
    in = along(p, prev, std::min(r, lin / 2) / lin);
    out = along(p, next, std::min(r, lout / 2) / lout);
  };
  if (closed) {
    QPointF in, out;
    corner(0, in, out);
    path.moveTo(out);
    for (std::size_t i = 1; i <= n; ++i) {
      QPointF ci, co;
      corner(i % n, ci, co);
      path.lineTo(ci);
      path.quadTo(points[i % n], co);
    }
    path.closeSubpath();
    return path;
  }
  path.moveTo(points.front());
  for (std::size_t i = 1; i + 1 < n; ++i) {
    QPointF in, out;
    corner(i, in, out);
    path.lineTo(in);
    path.quadTo(points[i], out);
  }
  path.lineTo(points.back());
  return path;
}

// One capital of the wordmark as stroke centrelines in a box w wide and h high.
QPainterPath letter(QChar ch, double w, double h, double r) {
  using P = QPointF;
  QPainterPath p;
  switch (ch.unicode()) {
    case 'A':
      p = rounded({P(0, h), P(0, 0), P(w, 0), P(w, h)}, r, false);
      p.moveTo(0, 0.55 * h);
      p.lineTo(w, 0.55 * h);
      break;
    case 'B':
      // Square stem on the left, rounded bowls on the right, so that it never reads as an 8.
      p = rounded({P(0, 0), P(0.86 * w, 0), P(0.86 * w, 0.48 * h), P(0, 0.48 * h)}, 1.5 * r, false);
      p.addPath(rounded({P(0, 0.48 * h), P(w, 0.48 * h), P(w, h), P(0, h)}, 1.5 * r, false));
      p.moveTo(0, 0);
      p.lineTo(0, h);
      break;
    case 'I':
      p.moveTo(0, 0);
      p.lineTo(0, h);
      break;
    case 'L':
      p = rounded({P(0, 0), P(0, h), P(w, h)}, r, false);
      break;
    case 'O':
      p = rounded({P(0, 0), P(w, 0), P(w, h), P(0, h)}, 2 * r, true);
      break;
    case 'R':
      p = rounded({P(0, h), P(0, 0), P(w, 0), P(w, 0.5 * h), P(0, 0.5 * h)}, r, false);
      p.moveTo(0.5 * w, 0.5 * h);
      p.lineTo(w, h);
      break;
    case 'T':
      p.moveTo(0, 0);
      p.lineTo(w, 0);
      p.moveTo(0.5 * w, 0);
      p.lineTo(0.5 * w, h);
      break;
    case 'V':
      p = rounded({P(0, 0), P(0.5 * w, h), P(w, 0)}, r, false);
      break;
    default:
      break;
  }
  return p;
}

// Letter widths as fractions of the letters' centreline height.
double letterWidth(QChar ch) {
  switch (ch.unicode()) {
    case 'I':
      return 0;
    case 'L':
      return 0.5;
    case 'V':
    case 'T':
    case 'O':
      return 0.66;
    default:
      return 0.6;
  }
}

// A line of the wordmark whose strokes, caps included, fill `box`; `stretch` widens the letters.
void drawWordmarkLine(QPainter& painter, const QString& text, const QRectF& box, double stretch,
                      const QColor& colour) {
  const double stroke = box.height() / 6;
  const double h = box.height() - stroke;
  double inked = 0;
  for (QChar ch : text) inked += letterWidth(ch) * h * stretch + stroke;
  const double spacing = (box.width() - inked) / static_cast<double>(text.size() - 1);
  QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  double x = box.left() + stroke / 2;
  for (QChar ch : text) {
    const double w = letterWidth(ch) * h * stretch;
    painter.drawPath(letter(ch, w, h, stroke * 0.5).translated(x, box.top() + stroke / 2));
    x += w + stroke + spacing;
  }
}

}  // namespace

LogoColours screenLogoColours() {
  return {QColor(0x30, 0x2F, 0x35),
          Qt::white,
          Qt::white,
          {QColor(0xE4D739), QColor(0xE6DC7A), QColor(0x87AB41), QColor(0xB3C16C), QColor(0x3D649D),
           QColor(0x94B6DB), QColor(0x312F78), QColor(0x65669C), QColor(0x782376), QColor(0x945B8E),
           QColor(0xAF2522), QColor(0xB53D46)}};
}

LogoColours ticketLogoColours() {
  const QColor logoGrey(0x2C, 0x2C, 0x2C);
  return {logoGrey,
          Qt::white,
          logoGrey,
          {QColor(0xCBCBCB), QColor(0xD5D5D5), QColor(0x959595), QColor(0xB4B4B4), QColor(0x5E5E5E),
           QColor(0xB0B0B0), QColor(0x343434), QColor(0x6B6B6B), QColor(0x444444), QColor(0x737373),
           QColor(0x4D4D4D), QColor(0x626262)}};
}

void drawLogo(QPainter& painter, QPointF origin, double scale, bool withWordmark,
              const LogoColours& colours) {
  painter.save();
  painter.translate(origin);
  painter.scale(scale, scale);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.body);
  painter.drawRoundedRect(kBody, kBodyRadius, kBodyRadius);
  painter.setBrush(colours.screen);
  painter.drawRoundedRect(kScreen, kScreenRadius, kScreenRadius);
  painter.drawEllipse(kHomeButton);
  drawRays(painter, colours);
  if (withWordmark) {
    drawWordmarkLine(painter, QStringLiteral("BRIV"), kWordmarkFirst, 1.25, colours.wordmark);
    drawWordmarkLine(painter, QStringLiteral("ALTO"), kWordmarkSecond, 1.5, colours.wordmark);
  }
  painter.restore();
}
