/*
 * Paints each picture from fixed coordinates onto a Canvas and returns it as a QImage. A picture
 * starts from its ground colour and adds shapes, text and logo, later items covering earlier ones,
 * and ends with finish(). The icon helpers share outline, solid and fitted, and set pen and brush
 * before they draw, because both stay on the painter from one helper to the next. Positions are
 * canvas pixels, except in glyphs that are designed in units of their own and then fitted into
 * place.
 */
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include "logo.h"
#include "text.h"

namespace {

const QColor kRed(229, 19, 20);
const QColor kWhite(255, 255, 255);
// At scale 0.30 the 139-pixel phone body is 41.7 wide, so it runs from 619 to 660.7 and is centred
// on the 1280-pixel canvas.
constexpr QPointF kSmallLogo(619, 688);

// A painter on a fresh canvas with the settings every picture shares.
struct Canvas {
  // Has to be declared before painter: members are built in this order and destroyed in reverse,
  // so the painter is gone before its image. The constructor's comma expression fills the image,
  // whose pixels start uninitialised, before the painter opens on it.
  QImage image;
  QPainter painter;
  Canvas(int w, int h, const QColor& ground)
      : image(w, h, QImage::Format_RGB32), painter((image.fill(ground), &image)) {
    painter.setRenderHint(QPainter::Antialiasing);
  }
  // Ends painting before the image is copied out, so nothing can be drawn on the canvas after this
  // call.
  QImage finish() {
    painter.end();
    return image;
  }
};

// The braces fill TextLine by position, here and in regular, so the order must follow its members.
TextLine semibold(const QString& text, double cap, int baseline, QRectF box) {
  return {text, Weight::Semibold, cap, baseline, box};
}
TextLine regular(const QString& text, double cap, int baseline, QRectF box) {
  return {text, Weight::Regular, cap, baseline, box};
}

// Scales and moves a glyph drawn in units of its own so that its bounds fill `box`.
QPainterPath fitted(const QPainterPath& glyph, const QRectF& box) {
  // The bounds must have a width and height above zero, as both are divisors below. The two axes
  // scale independently, so a box of other proportions distorts the glyph.
  const QRectF b = glyph.boundingRect();
  QTransform t;
  // Qt applies the last call to the points first: the glyph moves to the origin, is scaled, and
  // then moves to the box.
  t.translate(box.left(), box.top());
  t.scale(box.width() / b.width(), box.height() / b.height());
  t.translate(-b.left(), -b.top());
  return t.map(glyph);
}

// A white outline `width` wide whose outer edge runs along `box`.
void outline(QPainter& p, const QRectF& box, double radius, double width) {
  // A pen straddles its path, so the path is inset by half the width. With width 3 and radius 30
  // it runs 1.5 inside the box with radius 28.5, which puts the outer edge back on the box at
  // radius 30.
  const double h = width / 2;
  p.setPen(QPen(kWhite, width));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box.adjusted(h, h, -h, -h), radius - h, radius - h);
}

void solid(QPainter& p, const QPainterPath& path) {
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawPath(path);
}

constexpr double kFrameRadius = 30;
constexpr double kFrameWidth = 3;

void drawPin(QPainter& p) {
  const QRectF frame(195, 193, 119, 120);
  outline(p, frame, kFrameRadius, kFrameWidth);
  // The pin: a disc 57 across tapering to a point on the frame's lower edge.
  const QRectF box(226, 217, 57, 96);
  // r is 28.5, which puts the disc's centre at (254.5, 245.5) and the tip at y 313, the frame's
  // bottom.
  const double r = box.width() / 2;
  const QPointF c(box.center().x(), box.top() + r);
  const QPointF tip(c.x(), box.bottom());
  QPainterPath pin;
  pin.moveTo(tip);
  // Tangent lines meet the circle 35 degrees below its equator.
  pin.lineTo(c.x() - r * 0.82, c.y() + r * 0.57);
  // Qt counts angles anticlockwise from three o'clock, so 215 is the lower left. The negative
  // sweep runs clockwise over the top to -35, the lower right, and closing the path draws the
  // other side down to the tip.
  pin.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 215, -250);
  pin.closeSubpath();
  QPainterPath hole;
  hole.addEllipse(QPointF(254.5, 246.5), 13.5, 13.5);
  solid(p, pin.subtracted(hole));
}

void drawFacebook(QPainter& p) {
  const QRectF frame(580, 193, 119, 120);
  outline(p, frame, kFrameRadius, kFrameWidth);
  // A lower-case f in a 48 x 96 design, its stem reaching the frame's lower edge.
  QPainterPath f;
  f.moveTo(12, 96);
  f.lineTo(12, 30);
  f.cubicTo(12, 8, 24, 0, 42, 0);
  f.lineTo(48, 0);
  f.lineTo(48, 17);
  f.lineTo(42, 17);
  f.cubicTo(33, 17, 30, 21, 30, 30);
  f.lineTo(30, 96);
  f.closeSubpath();
  QPainterPath bar;
  bar.addRect(0, 37, 48, 16);
  // United rather than added as a second subpath: under the path's default odd-even fill, the area
  // where bar and stem cross would come out as a hole.
  QPainterPath glyph = f.united(bar);
  solid(p, fitted(glyph, QRectF(625, 217, 48, 96)));
}

void drawInstagram(QPainter& p) {
  const QRectF camera(963, 194, 117, 117);
  outline(p, camera, 30, 10);
  // The radius is about half the side, so this rounded rectangle comes out as a near circle, the
  // lens.
  outline(p, QRectF(990, 222, 63, 62), 31, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawEllipse(QRectF(1053, 213, 8, 8));
}

void drawInternet(QPainter& p) {
  const QRectF frame(196, 452, 119, 119);
  outline(p, frame, kFrameRadius, kFrameWidth);
  // A G of stroke 16: a ring open at the upper right, and its bar.
  const QRectF box(213, 469, 85, 85);
  constexpr double stroke = 16;
  const QRectF centreline = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  QPainterPath ring;
  // Without this move arcTo would first draw a line from the path's origin to the start of the
  // arc.
  ring.arcMoveTo(centreline, 45);
  // Runs anticlockwise from 45 degrees to three o'clock, leaving the upper right eighth open. Flat
  // caps keep the stroke from reaching into that gap.
  ring.arcTo(centreline, 45, 315);
  QPainterPathStroker stroker;
  stroker.setWidth(stroke);
  stroker.setCapStyle(Qt::FlatCap);
  QPainterPath g = stroker.createStroke(ring);
  QPainterPath bar;
  // The bar spans y 495.5 to 511.5, so its lower edge lies at the centre's height, exactly where
  // the ring ends.
  bar.addRect(
      QRectF(box.center().x(), box.center().y() - stroke, box.right() - box.center().x(), stroke));
  solid(p, g.united(bar).simplified());
}

void drawRadio(QPainter& p) {
  const QRectF frame(581, 451, 119, 120);
  outline(p, frame, kFrameRadius, kFrameWidth);
  // Capsule with three cuts cut into its right half.
  const QRectF capsule(625, 475, 30, 61);
  QPainterPath body;
  body.addRoundedRect(capsule, 15, 15);
  QPainterPath cuts;
  // Each cut runs from x 642 to 655, the capsule's right edge, so subtracting it leaves a slot
  // open to the side.
  for (double y : {490.0, 500.0, 510.0, 520.0})
    cuts.addRoundedRect(QRectF(642, y, 13, 3.5), 1.5, 1.5);
  solid(p, body.subtracted(cuts));
  // U-shaped holder, 57 wide from y 512, with its stem down into the frame's lower edge.
  constexpr double w = 5;
  // Half the pen width is taken off each side: the centrelines lie at 614.5 and 666.5, and the
  // inked edges at 612 and 669.
  const double left = 640.5 - 28.5 + w / 2, right = 640.5 + 28.5 - w / 2;
  QPainterPath holder;
  holder.moveTo(left, 512 + w / 2);
  holder.lineTo(left, 528);
  // The curve dips three quarters of the way to its control points, 528 + 0.75 * 24 = 546, which
  // is where the stem starts.
  holder.cubicTo(left, 552, right, 552, right, 528);
  holder.lineTo(right, 512 + w / 2);
  holder.moveTo(640.5, 546);
  holder.lineTo(640.5, 569);
  holder.moveTo(620, 569);
  holder.lineTo(661, 569);
  p.setPen(QPen(kWhite, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // solid left a white brush behind, which would fill the open holder.
  p.setBrush(Qt::NoBrush);
  p.drawPath(holder);
}

void drawThumbsUp(QPainter& p) {
  const QRectF frame(963, 452, 119, 119);
  outline(p, frame, kFrameRadius, kFrameWidth);
  // The hand in units of a 76 x 69 box; the outline's centre runs 1.5 inside it.
  QPainterPath cuff;
  cuff.addRoundedRect(QRectF(0, 28, 16, 41), 2, 2);
  QPainterPath hand;
  // The hand starts and ends on x 16, the cuff's right side, and stays open because the cuff's
  // outline closes it.
  hand.moveTo(16, 32);
  hand.lineTo(26, 27);
  hand.cubicTo(31, 20, 34, 12, 34, 5);
  hand.cubicTo(34, 1, 37, 0, 40, 0);
  hand.cubicTo(46, 0, 48, 8, 46, 16);
  hand.lineTo(43, 25);
  hand.lineTo(68, 25);
  hand.cubicTo(76, 25, 76, 36, 68, 36);
  hand.cubicTo(75, 36, 75, 46, 67, 46);
  hand.cubicTo(73, 46, 73, 56, 65, 56);
  hand.cubicTo(70, 56, 70, 66, 62, 66);
  hand.lineTo(28, 66);
  hand.cubicTo(22, 66, 20, 64, 16, 62);
  QPainterPath drawing = cuff;
  drawing.addPath(hand);
  constexpr double w = 3;
  const QRectF box(984, 477, 76, 69);
  // Bounds follow the curves, not their control points: the fingers reach x 74, not 76. The 74 x
  // 69 drawing is thus fitted to 73 x 66, and the pen's 1.5 on every side brings it to the full
  // box.
  const QPainterPath placed = fitted(drawing, box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
  p.setPen(QPen(kWhite, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(placed);
  // The small dot near the cuff's foot.
  const QRectF cuffBox = fitted(drawing, box.adjusted(w / 2, w / 2, -w / 2, -w / 2)).boundingRect();
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  // The left edge of the whole drawing is also the cuff's, at 985.5, which puts the dot at (994,
  // 535).
  p.drawEllipse(QPointF(cuffBox.left() + 8.5, box.bottom() - 11), 2.5, 2.5);
}

}  // namespace

QImage drawWelcome() {
  Canvas c(1280, 800, kRed);
  drawText(c.painter, semibold(QStringLiteral("¡Bienvenidos!"), 49, 155, {415, 105, 451, 52}),
           kWhite);
  // Body and wordmark together are 484 wide, so starting at 398 centres them on x 640.
  drawLogo(c.painter, {398, 260}, 1, true, screenLogoColours());
  drawText(c.painter, semibold(QStringLiteral("Tocá la pantalla"), 49, 638, {372, 586, 536, 64}),
           kWhite);
  drawText(c.painter, semibold(QStringLiteral("para continuar"), 49, 717, {398, 668, 486, 61}),
           kWhite);
  return c.finish();
}

QImage drawGetATurn() {
  Canvas c(1280, 800, kRed);
  drawText(c.painter,
           semibold(QStringLiteral("Presioná el botón para"), 49, 159, {266, 107, 751, 64}),
           kWhite);
  drawText(c.painter, semibold(QStringLiteral("obtener turno"), 49, 239, {411, 189, 459, 52}),
           kWhite);

  // The drawn button: glossy grey upper half, near-black lower half, thin dark outline.
  const QRectF button(389, 362, 502, 141);
  constexpr double radius = 50;
  // Turns a canvas row into a gradient position from 0 to 1: row 434 gives (434 - 362) / 141,
  // about 0.51. The fall from grey to near-black therefore lies between rows 410 and 434, just
  // around the button's middle.
  auto at = [&](double y) { return (y - button.top()) / button.height(); };
  QLinearGradient fill(0, button.top(), 0, button.bottom());
  fill.setColorAt(0, QColor(0x8D8D8D));
  fill.setColorAt(at(392), QColor(0x7A7A7A));
  fill.setColorAt(at(410), QColor(0x7A7A7A));
  fill.setColorAt(at(434), QColor(0x0C0C0C));
  fill.setColorAt(at(437), QColor(0x131313));
  fill.setColorAt(1, QColor(0x141414));
  c.painter.setPen(Qt::NoPen);
  c.painter.setBrush(fill);
  c.painter.drawRoundedRect(button, radius, radius);
  QLinearGradient edge(0, button.top(), 0, button.bottom());
  edge.setColorAt(0, QColor(0x525252));
  edge.setColorAt(0.12, QColor(0x322E2D));
  edge.setColorAt(0.88, QColor(0x322E2D));
  edge.setColorAt(1, QColor(0x3B3B3B));
  c.painter.setPen(QPen(QBrush(edge), 1));
  c.painter.setBrush(Qt::NoBrush);
  // The half-pixel inset lets the one-pixel pen cover whole pixels just inside the button's edge
  // instead of blurring over two.
  c.painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  drawText(c.painter, semibold(QStringLiteral("TURNO"), 61, 457, {482, 396, 319, 63}), kWhite);

  drawLogo(c.painter, kSmallLogo, 0.30, false, screenLogoColours());
  return c.finish();
}

QImage drawChannelQuestion() {
  Canvas c(1280, 800, kRed);
  drawText(c.painter, semibold(QStringLiteral("¿Cómo nos conociste?"), 49, 118, {259, 66, 762, 54}),
           kWhite);
  drawPin(c.painter);
  drawFacebook(c.painter);
  drawInstagram(c.painter);
  drawInternet(c.painter);
  drawRadio(c.painter);
  drawThumbsUp(c.painter);
  // Captions sit under their icons by column; the first row's baseline is 353, its account names
  // use 385 and the second row uses 612.
  const TextLine lines[] = {
      regular(QStringLiteral("Pasé por la puerta"), 23, 353, {120, 330, 271, 29}),
      regular(QStringLiteral("Facebook"), 23, 353, {568, 331, 145, 23}),
      regular(QStringLiteral("Instagram"), 23, 353, {947, 331, 150, 28}),
      regular(QStringLiteral("@BrivaltoVdz"), 18, 385, {546, 368, 188, 22}),
      regular(QStringLiteral("@brivalto.vdz"), 18, 385, {928, 368, 188, 22}),
      regular(QStringLiteral("Internet"), 23, 612, {197, 590, 116, 23}),
      regular(QStringLiteral("Radio"), 23, 612, {598, 590, 84, 23}),
      regular(QStringLiteral("Recomendación"), 23, 612, {900, 589, 243, 24}),
  };
  for (const TextLine& line : lines) drawText(c.painter, line, kWhite);
  drawLogo(c.painter, kSmallLogo, 0.30, false, screenLogoColours());
  return c.finish();
}

QImage drawThankYou() {
  Canvas c(1280, 800, kRed);
  drawText(c.painter,
           semibold(QStringLiteral("¡Gracias por responder!"), 61, 274, {159, 211, 962, 78}),
           kWhite);
  drawText(c.painter,
           semibold(QStringLiteral("Tu turno ya está impreso"), 61, 488, {127, 424, 1025, 79}),
           kWhite);
  // At 0.44 the 484-wide logo takes about 213 pixels, from 533 to 746, again centred.
  drawLogo(c.painter, {533, 652}, 0.44, true, screenLogoColours());
  return c.finish();
}

QImage drawTicketLogo() {
  Canvas c(834, 834, kWhite);
  // At 1.40 the logo measures 677.6 by 344.4, so this origin centres it both ways on the 834-pixel
  // square. The white ground matches the white gaps between the rays.
  drawLogo(c.painter, {78, 245}, 1.40, true, ticketLogoColours());
  return c.finish();
}
