#include "text.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

QString family;

// Outlines are laid out at this pixel size, where rounding of the size does not matter, and
// scaled down afterwards.
constexpr int kProbe = 2000;

QFont face(Weight weight, double spacing) {
  QFont font(family);
  font.setWeight(weight == Weight::Semibold ? QFont::DemiBold : QFont::Normal);
  font.setPixelSize(kProbe);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return font;
}

// Each glyph's outline at its place on the line, baseline at y 0, y growing downwards.
struct Glyph {
  QPainterPath outline;
  bool invertedMark;  // ¡ or ¿
};

std::vector<Glyph> layOut(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e7);
  layout.endLayout();
  std::vector<Glyph> glyphs;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const auto marks = raw.glyphIndexesForString(QStringLiteral("¡¿"));
    const auto indexes = run.glyphIndexes();
    const auto positions = run.positions();
    for (qsizetype i = 0; i < indexes.size(); ++i) {
      QPainterPath p = raw.pathForGlyph(indexes[i]);
      p.translate(positions[i].x(), 0);
      glyphs.push_back({p, marks.contains(indexes[i])});
    }
  }
  return glyphs;
}

QRectF inkOf(const std::vector<Glyph>& glyphs) {
  QRectF r;
  for (const Glyph& g : glyphs) r = r.united(g.outline.boundingRect());
  return r;
}

// Moves the points below the baseline up by `factor` of their depth.
QPainterPath shortenDescent(const QPainterPath& path, double factor) {
  QPainterPath out = path;
  for (int i = 0; i < out.elementCount(); ++i) {
    const QPainterPath::Element e = out.elementAt(i);
    if (e.y > 0) out.setElementPositionAt(i, e.x, e.y * factor);
  }
  return out;
}

}  // namespace

void loadFonts() {
  for (const char* file : {"OpenSans-Semibold.ttf", "OpenSans-Regular.ttf"}) {
    const QString path = QStringLiteral(OPEN_SANS_DIR "/") + QString::fromLatin1(file);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) throw std::runtime_error("cannot load font " + path.toStdString());
    family = QFontDatabase::applicationFontFamilies(id).value(0);
  }
}

void drawText(QPainter& painter, const TextLine& line, const QColor& colour) {
  const double capRatio = -inkOf(layOut(QStringLiteral("H"), face(line.weight, 0))).top() / kProbe;
  const double scale = line.capHeight / capRatio / kProbe;

  // Letter spacing absorbs the difference between the face's width and the box's.
  const auto gaps = static_cast<double>(line.text.size() - 1);
  double spacing = 0;
  std::vector<Glyph> glyphs;
  for (int round = 0; round < 3; ++round) {
    glyphs = layOut(line.text, face(line.weight, spacing));
    spacing += (line.box.width() - inkOf(glyphs).width() * scale) / gaps / scale;
  }

  // This face hangs ¡ and ¿ below the baseline and runs deeper descenders than the boxes
  // allow: the marks stand on the baseline, and descenders are shortened to the box's bottom.
  QPainterPath path;
  double deepest = 0;
  for (Glyph& g : glyphs) {
    if (g.invertedMark) g.outline.translate(0, -g.outline.boundingRect().bottom());
    deepest = std::max(deepest, g.outline.boundingRect().bottom());
  }
  const double room = (line.box.bottom() - (line.baseline + 1)) / scale;
  const double factor = deepest > room ? room / deepest : 1.0;
  for (const Glyph& g : glyphs) path.addPath(shortenDescent(g.outline, factor));
  path.setFillRule(Qt::WindingFill);

  const QRectF ink = path.boundingRect();
  QTransform place;
  // The baseline is the lowest row of the letters, so the outline's y 0 is that row's lower edge.
  place.translate(line.box.center().x() - ink.center().x() * scale, line.baseline + 1);
  place.scale(scale, scale);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPath(place.map(path));
  painter.restore();
}
