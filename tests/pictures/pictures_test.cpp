// Checks the five committed pictures against the places, colours and format they must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decoded_jpeg.h"

namespace {

// A box: left, top, width x height, in pixels of the picture; right and bottom are exclusive.
struct Box {
  int x, y, w, h;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  // Widens the box by m on each side: {10, 10, 4, 4} grown by 2 is {8, 8, 8, 8}. The result may
  // reach outside the picture; inkBox clips it.
  Box grown(int m) const { return {x - m, y - m, w + 2 * m, h + 2 * m}; }
  // Measured between the edges, not between pixel indexes: a box from 398 with width 484 has its
  // centre at 640, the middle of a 1280 wide picture.
  double centreX() const { return x + w / 2.0; }
  // Shared edges count as inside, since right and bottom are exclusive in both boxes.
  bool contains(const Box& o) const {
    return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
  }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.x << ", " << b.y << ", " << b.w << " x " << b.h;
}

const Rgb kRed{229, 19, 20};
const Rgb kWhite{255, 255, 255};

// Straight-line distance in RGB. From kRed to kWhite it is about 334, which gives the thresholds
// their meaning: 80 is about a quarter of the way and 166 about half.
double distance(Rgb a, Rgb b) { return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b); }

// The largest difference in one channel, used where a colour must match; unlike `distance` it does
// not grow when several channels are slightly off.
int channelError(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

const DecodedJpeg& picture(const std::string& name) {
  // Each file is decoded once per run. References into a map stay valid when others are added, so
  // callers may keep the one they get. A failed decode throws before anything is stored.
  static std::map<std::string, DecodedJpeg> cache;
  auto it = cache.find(name);
  if (it == cache.end())
    it = cache.emplace(name, decodeJpeg(std::string(PICTURES_DIR) + "/" + name)).first;
  return it->second;
}

// The bounds of the pixels in `region` that stand out from `ground` (about a quarter covered).
std::optional<Box> inkBox(const DecodedJpeg& img, Box region, Rgb ground, double threshold = 80) {
  // The bounds start inverted, so the first standing-out pixel sets all four; if `r` is still -1
  // at the end, there was none.
  int l = img.width, t = img.height, r = -1, b = -1;
  // Regions may hang over the picture's edge, and DecodedJpeg::at does no range check, so the
  // loops are clipped here.
  for (int y = std::max(0, region.y); y < std::min(img.height, region.bottom()); ++y)
    for (int x = std::max(0, region.x); x < std::min(img.width, region.right()); ++x)
      if (distance(img.at(x, y), ground) > threshold) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
  if (r < 0) return std::nullopt;
  // `r` and `b` are the last inked column and row, so the sizes need the extra 1.
  return Box{l, t, r - l + 1, b - t + 1};
}

// Mean colour of the 3 x 3 pixels around (x, y).
Rgb mean3(const DecodedJpeg& img, int x, int y) {
  // There is no clipping, so (x, y) must lie at least one pixel inside the picture.
  int r = 0, g = 0, b = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const Rgb p = img.at(x + dx, y + dy);
      r += p.r;
      g += p.g;
      b += p.b;
    }
  // Adding 4 before dividing by 9 rounds to the nearest: a sum of 13 gives 1, a sum of 14 gives 2.
  return {(r + 4) / 9, (g + 4) / 9, (b + 4) / 9};
}

// Runs of pixels along row y from x0 to x1 that stand out from `ground` by more than half.
std::vector<std::pair<int, int>> rowRuns(const DecodedJpeg& img, int y, int x0, int x1, Rgb ground,
                                         double threshold) {
  std::vector<std::pair<int, int>> runs;  // start, width
  for (int x = x0; x < x1; ++x) {
    if (distance(img.at(x, y), ground) <= threshold) continue;
    // A pixel directly behind the last run lengthens it, otherwise it opens a new one: after a run
    // from 5 with width 3, x 8 joins it and x 9 would start another. One pixel of ground is enough
    // to split a stroke.
    if (!runs.empty() && runs.back().first + runs.back().second == x)
      ++runs.back().second;
    else
      runs.emplace_back(x, 1);
  }
  return runs;
}

// The same as rowRuns, down column x: each pair is a first row and a height.
std::vector<std::pair<int, int>> columnRuns(const DecodedJpeg& img, int x, int y0, int y1,
                                            Rgb ground, double threshold) {
  std::vector<std::pair<int, int>> runs;
  for (int y = y0; y < y1; ++y) {
    if (distance(img.at(x, y), ground) <= threshold) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y)
      ++runs.back().second;
    else
      runs.emplace_back(y, 1);
  }
  return runs;
}

// Splits 0xRRGGBB: 0xE4D739 becomes 228, 215, 57. The top byte is not masked, so `v` must stay
// within 24 bits.
Rgb hex(unsigned v) {
  return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

// Compares the four edges and not the size, so a width may be off by up to twice `tol`. The checks
// are not fatal, so all wrong edges of a box are reported together.
void expectNear(const Box& measured, const Box& expected, int tol) {
  EXPECT_NEAR(measured.x, expected.x, tol) << "left of " << measured << " vs " << expected;
  EXPECT_NEAR(measured.y, expected.y, tol) << "top of " << measured << " vs " << expected;
  EXPECT_NEAR(measured.right(), expected.right(), tol)
      << "right of " << measured << " vs " << expected;
  EXPECT_NEAR(measured.bottom(), expected.bottom(), tol)
      << "bottom of " << measured << " vs " << expected;
}

// One element of a screen picture: its box, how far its edges may stray, and whether it
// stands on the picture's middle line.
struct Element {
  std::string name;
  Box box;
  int tol;
  // True adds the check that the drawn shape's centre lies at x 640.
  bool centred;
  int margin = 8;  // around the box, where its edges and JPEG ringing may still show
};

constexpr int kText = 4;   // a font decides the text's edges
constexpr int kDrawn = 2;  // drawn by us to the box

const Element kLogoAt1 = {"logo", {398, 260, 484, 246}, kDrawn, true};
const Element kLogoAt044 = {"logo", {533, 652, 214, 109}, kDrawn, true};
// The phone body without the wordmark: 139 x 246 at scale 0.30 is 41.7 x 73.8.
const Element kSmallLogo = {"small logo", {619, 688, 42, 73}, kDrawn, true};

const std::map<std::string, std::vector<Element>>& screens() {
  // Tests below look elements up by these names, some without checking that the name was found, so
  // a renamed entry must be renamed there too. Margin 5 keeps a caption apart from the handle
  // under it: the search for "Facebook" then ends at y 359 and the one for "@BrivaltoVdz" begins
  // at 363, whereas margin 8 would make them overlap.
  static const std::map<std::string, std::vector<Element>> table = {
      {"form1.jpg",
       {{"¡Bienvenidos!", {415, 105, 451, 52}, kText, true},
        kLogoAt1,
        {"Tocá la pantalla", {372, 586, 536, 64}, kText, true},
        {"para continuar", {398, 668, 486, 61}, kText, true}}},
      {"form2.jpg",
       {{"Presioná el botón para", {266, 107, 751, 64}, kText, true},
        {"obtener turno", {411, 189, 459, 52}, kText, true},
        {"button", {389, 362, 502, 141}, kDrawn, true},
        kSmallLogo}},
      {"form3.jpg",
       {{"¿Cómo nos conociste?", {259, 66, 762, 54}, kText, true},
        {"pin", {195, 193, 119, 120}, kDrawn, false},
        {"Facebook f", {580, 193, 119, 120}, kDrawn, false},
        {"Instagram camera", {963, 194, 117, 117}, kDrawn, false},
        {"G", {196, 452, 119, 119}, kDrawn, false},
        {"microphone", {581, 451, 119, 120}, kDrawn, false},
        {"thumbs-up", {963, 452, 119, 119}, kDrawn, false},
        {"Pasé por la puerta", {120, 330, 271, 29}, kText, false, 5},
        {"Facebook", {568, 331, 145, 23}, kText, false, 5},
        {"Instagram", {947, 331, 150, 28}, kText, false, 5},
        {"@BrivaltoVdz", {546, 368, 188, 22}, kText, false, 5},
        {"@brivalto.vdz", {928, 368, 188, 22}, kText, false, 5},
        {"Internet", {197, 590, 116, 23}, kText, false},
        {"Radio", {598, 590, 84, 23}, kText, false},
        {"Recomendación", {900, 589, 243, 24}, kText, false},
        kSmallLogo}},
      {"form4.jpg",
       {{"¡Gracias por responder!", {159, 211, 962, 78}, kText, true},
        {"Tu turno ya está impreso", {127, 424, 1025, 79}, kText, true},
        kLogoAt044}},
  };
  return table;
}

Box measure(const DecodedJpeg& img, const Element& e) {
  // The search is limited to the box plus its margin, so ink further out is cut off. The margin
  // must therefore stay larger than `tol`: an edge that strays too far then still measures as
  // wrong.
  const auto found = inkBox(img, e.box.grown(e.margin), kRed);
  if (!found) {
    ADD_FAILURE() << e.name << ": nothing drawn near " << e.box;
    // The failure is already recorded; the empty box lets the caller go on with its other
    // elements.
    return {0, 0, 0, 0};
  }
  return *found;
}

TEST(PictureFormat, EachFileHasItsSizeFrameSamplingAndDensity) {
  struct Case {
    std::string file;
    int size;
    int lumaSampling;
    int densityUnit;
    int density;
  };
  // A luma sampling of 1 stores colour at full resolution, 2 at half in both directions. Density
  // unit 1 means dots per inch, here 72; unit 0 with 1 by 1 states square pixels and no physical
  // size.
  const Case cases[] = {{"form1.jpg", 1280, 1, 1, 72},
                        {"form2.jpg", 1280, 1, 1, 72},
                        {"form3.jpg", 1280, 1, 1, 72},
                        {"form4.jpg", 1280, 1, 1, 72},
                        {"logo.jpg", 834, 2, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodedJpeg& img = picture(c.file);
    EXPECT_EQ(img.width, c.size);
    EXPECT_EQ(img.height, c.file == "logo.jpg" ? 834 : 800);
    // Equality with a one-element list also demands that the file has a single frame.
    EXPECT_EQ(img.header.frameMarkers, std::vector<std::uint8_t>{0xC0}) << "baseline only";
    EXPECT_FALSE(img.header.progressive);
    EXPECT_FALSE(img.header.arithmetic);
    EXPECT_EQ(img.header.precision, 8);
    ASSERT_EQ(img.header.components, 3);
    const std::vector<std::pair<int, int>> sampling = {
        {c.lumaSampling, c.lumaSampling}, {1, 1}, {1, 1}};
    EXPECT_EQ(img.header.sampling, sampling);
    EXPECT_TRUE(img.header.jfif);
    EXPECT_EQ(img.header.densityUnit, c.densityUnit);
    EXPECT_EQ(img.header.xDensity, c.density);
    EXPECT_EQ(img.header.yDensity, c.density);
  }
}

TEST(ScreenPictures, CornersAreBackgroundRed) {
  for (const auto& [file, elements] : screens()) {
    SCOPED_TRACE(file);
    const DecodedJpeg& img = picture(file);
    for (auto [x, y] : {std::pair{0, 0}, {1279, 0}, {0, 799}, {1279, 799}})
      EXPECT_LE(channelError(img.at(x, y), kRed), 3) << x << "," << y;
  }
}

TEST(ScreenPictures, OutsideTheElementsAllIsPlainRed) {
  for (const auto& [file, elements] : screens()) {
    SCOPED_TRACE(file);
    const DecodedJpeg& img = picture(file);
    int stray = 0, worst = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const bool inside = std::any_of(elements.begin(), elements.end(), [&](const Element& e) {
          // Elements with a margin of 5 are still given 8 pixels here, since this test is about
          // the plain ground and not about telling neighbours apart.
          const Box b = e.box.grown(std::max(e.margin, 8));
          return x >= b.x && x < b.right() && y >= b.y && y < b.bottom();
        });
        if (inside) continue;
        const int err = channelError(img.at(x, y), kRed);
        // The worst error goes into the one message at the end; an expectation per pixel could
        // flood the output with thousands of failures.
        worst = std::max(worst, err);
        if (err > 6) ++stray;
      }
    EXPECT_EQ(stray, 0) << "worst channel error " << worst;
  }
}

TEST(ScreenPictures, EachElementFillsItsBox) {
  for (const auto& [file, elements] : screens()) {
    const DecodedJpeg& img = picture(file);
    for (const Element& e : elements) {
      SCOPED_TRACE(file + ": " + e.name);
      expectNear(measure(img, e), e.box, e.tol);
    }
  }
}

// Every line stands on its baseline: that row is inked across the line, two rows lower only
// descenders are.
TEST(ScreenPictures, TextsStandOnTheirBaselines) {
  struct Case {
    std::string file, text;
    int baseline;
  };
  const Case cases[] = {
      {"form1.jpg", "¡Bienvenidos!", 155},
      {"form1.jpg", "Tocá la pantalla", 638},
      {"form1.jpg", "para continuar", 717},
      {"form2.jpg", "Presioná el botón para", 159},
      {"form2.jpg", "obtener turno", 239},
      {"form3.jpg", "¿Cómo nos conociste?", 118},
      {"form3.jpg", "Pasé por la puerta", 353},
      {"form3.jpg", "Facebook", 353},
      {"form3.jpg", "Instagram", 353},
      {"form3.jpg", "@BrivaltoVdz", 385},
      {"form3.jpg", "Internet", 612},
      {"form3.jpg", "Radio", 612},
      {"form3.jpg", "Recomendación", 612},
      {"form4.jpg", "¡Gracias por responder!", 274},
      {"form4.jpg", "Tu turno ya está impreso", 488},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.text);
    const auto& elements = screens().at(c.file);
    const Element& e = *std::find_if(elements.begin(), elements.end(),
                                     [&](const Element& el) { return el.name == c.text; });
    // Counts the pixels of row y that are more than half way from red to white, over the element's
    // width plus 4 pixels on either side, as the text's edges may stray that far.
    auto inked = [&](int y) {
      int n = 0;
      for (const auto& run : rowRuns(picture(c.file), y, e.box.x - 4, e.box.right() + 4, kRed, 166))
        n += run.second;
      return n;
    };
    // For "¡Bienvenidos!", 451 wide, the baseline row needs more than 112 inked pixels. The
    // comparison with the row two below then places the line: text sitting two rows lower would
    // have about as much ink in both.
    EXPECT_GT(inked(c.baseline), e.box.w / 4);
    EXPECT_GT(inked(c.baseline), 3 * inked(c.baseline + 2));
  }
}

TEST(ScreenPictures, CentredElementsStandOnTheMiddleLine) {
  for (const auto& [file, elements] : screens()) {
    const DecodedJpeg& img = picture(file);
    for (const Element& e : elements) {
      if (!e.centred) continue;
      SCOPED_TRACE(file + ": " + e.name);
      // Uses the measured shape and not the expected box, so two edges that are each within
      // tolerance cannot together push an element off the middle.
      EXPECT_NEAR(measure(img, e).centreX(), 640, 1.5);
    }
  }
}

TEST(ChannelPicture, PictogramsCaptionsAndHandlesStandInThreeColumns) {
  const DecodedJpeg& img = picture("form3.jpg");
  const std::map<std::string, double> column = {{"pin", 254},
                                                {"Pasé por la puerta", 254},
                                                {"G", 254},
                                                {"Internet", 254},
                                                {"Facebook f", 639},
                                                {"Facebook", 639},
                                                {"@BrivaltoVdz", 639},
                                                {"microphone", 639},
                                                {"Radio", 639},
                                                {"Instagram camera", 1021},
                                                {"Instagram", 1021},
                                                {"@brivalto.vdz", 1021},
                                                {"thumbs-up", 1021},
                                                {"Recomendación", 1021}};
  int checked = 0;
  for (const Element& e : screens().at("form3.jpg")) {
    const auto c = column.find(e.name);
    // The title and the small logo have no column. Since unknown names are skipped silently, the
    // count after the loop makes sure that all 14 listed ones were really measured.
    if (c == column.end()) continue;
    SCOPED_TRACE(e.name);
    EXPECT_NEAR(measure(img, e).centreX(), c->second, 2.0);
    ++checked;
  }
  EXPECT_EQ(checked, 14);
}

// The glyphs inside the frames, each looked for in a region that leaves the frame out.
TEST(ChannelPicture, GlyphsStandInTheirBoxes) {
  struct Glyph {
    std::string name;
    // Ends above the frame's lower stroke where a glyph touches it: the pin is searched down to y
    // 306, while its box reaches 313. The bottom found there is the region's own end, which is why
    // it is not compared.
    Box region;
    Box box;
    bool bottomOnFrame;  // runs into the frame's lower edge, so its bottom is not its own
  };
  const Glyph glyphs[] = {
      {"pin", {222, 214, 65, 92}, {226, 217, 57, 96}, true},
      {"Facebook f", {621, 214, 56, 92}, {625, 217, 48, 96}, true},
      {"Instagram ring", {985, 221, 74, 68}, {990, 222, 63, 62}, false},
      {"Instagram dot", {1050, 210, 13, 13}, {1053, 213, 8, 8}, false},
      {"G", {209, 465, 93, 93}, {213, 469, 85, 85}, false},
      {"microphone capsule", {620, 470, 40, 40}, {625, 475, 30, 61}, true},
      {"thumbs-up", {980, 473, 84, 77}, {984, 477, 76, 69}, false},
  };
  const DecodedJpeg& img = picture("form3.jpg");
  for (const Glyph& g : glyphs) {
    SCOPED_TRACE(g.name);
    const auto found = inkBox(img, g.region, kRed);
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(found->x, g.box.x, kDrawn);
    EXPECT_NEAR(found->y, g.box.y, kDrawn);
    EXPECT_NEAR(found->right(), g.box.right(), kDrawn);
    if (!g.bottomOnFrame) {
      EXPECT_NEAR(found->bottom(), g.box.bottom(), kDrawn);
    }
  }
  // The microphone's holder: 57 wide, from y 512.
  const auto holder = inkBox(img, {600, 514, 81, 14}, kRed);
  ASSERT_TRUE(holder.has_value());
  EXPECT_NEAR(holder->x, 612, kDrawn);
  EXPECT_NEAR(holder->w, 57, kDrawn);
  // Two probes bracket the top edge: column 613 is inked at y 514 and still ground at y 509.
  EXPECT_GT(distance(img.at(613, 514), kRed), 80) << "holder begins at y 512";
  EXPECT_LT(distance(img.at(613, 509), kRed), 40) << "holder begins at y 512";
}

TEST(ChannelPicture, HolesAndSolidPartsOfTheGlyphs) {
  const DecodedJpeg& img = picture("form3.jpg");
  struct Spot {
    std::string what;
    int x, y;
    Rgb colour;
  };
  const Spot spots[] = {
      {"hole of the pin", 254, 246, kRed},
      {"body of the pin", 254, 285, kWhite},
      {"pin's point on the frame", 254, 311, kWhite},
      {"stem of the f", 645, 290, kWhite},
      {"Instagram dot", 1057, 217, kWhite},
      {"inside the ring", 1021, 253, kRed},
      {"Instagram outline", 968, 253, kWhite},
      {"G's opening", 290, 484, kRed},
      {"G's bar", 285, 505, kWhite},
      {"centre of the G", 240, 511, kRed},
      {"microphone capsule", 632, 500, kWhite},
      {"inside the thumbs-up", 1030, 525, kRed},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.what);
    // Averaging nine pixels evens out JPEG noise, so a spot has to lie at least a pixel clear of
    // the nearest edge.
    EXPECT_LE(channelError(mean3(img, s.x, s.y), s.colour), 24);
  }
}

TEST(ChannelPicture, FramesOutlinesAndStrokesHaveTheirWidths) {
  struct Case {
    std::string what;
    // The range starts on the ground beside the stroke and ends before the next shape: the pin's
    // frame begins at 195 and is looked for from 190 to 205, well short of the pin itself at 226.
    int y, x0, x1;  // the row, and where along it the stroke is looked for
    int width;
  };
  const Case cases[] = {
      {"pin frame", 253, 190, 205, 3},       {"Facebook frame", 253, 575, 590, 3},
      {"G frame", 511, 191, 206, 3},         {"microphone frame", 511, 576, 591, 3},
      {"thumbs-up frame", 511, 958, 973, 3}, {"Instagram outline", 253, 958, 980, 10},
      {"Instagram ring", 253, 985, 1005, 9}, {"G stroke", 520, 208, 235, 16},
  };
  const DecodedJpeg& img = picture("form3.jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto runs = rowRuns(img, c.y, c.x0, c.x1, kRed, 166);
    // Exactly one run, or the width below could belong to something else; an empty list would make
    // runs[0] invalid.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].second, c.width, 1);
  }
}

TEST(ChannelPicture, EachPictogramLiesWhollyInsideItsClickArea) {
  struct Case {
    std::string element;
    Box area;  // the click area's rectangle, in pixels
  };
  const Case cases[] = {
      {"small logo", {608, 688, 65, 81}},         {"thumbs-up", {896, 440, 265, 209}},
      {"microphone", {544, 440, 193, 209}},       {"G", {152, 440, 201, 193}},
      {"Instagram camera", {912, 184, 209, 201}}, {"pin", {160, 176, 193, 193}},
      {"Facebook f", {528, 184, 225, 209}},       {"Facebook", {528, 184, 225, 209}},
      {"@BrivaltoVdz", {528, 184, 225, 209}},     {"Instagram", {912, 184, 209, 201}},
      {"Internet", {152, 440, 201, 193}},         {"Radio", {544, 440, 193, 209}},
      {"Recomendación", {896, 440, 265, 209}},
  };
  const DecodedJpeg& img = picture("form3.jpg");
  const auto& elements = screens().at("form3.jpg");
  auto find = [&](const std::string& name) {
    // Returns a copy and does not check for a missing name, so the names used here must exist in
    // the table of form3.jpg.
    return *std::find_if(elements.begin(), elements.end(),
                         [&](const Element& e) { return e.name == name; });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const Box m = measure(img, find(c.element));
    EXPECT_TRUE(c.area.contains(m)) << m << " not inside " << c.area;
  }
  // The two that reach beyond their areas: the caption's ends and the handle's lowest rows.
  const Box caption = measure(img, find("Pasé por la puerta"));
  // The pin's area runs from x 160 to 353, the caption from about 120 to 391. These expectations
  // hold the overhang in place and fail if the caption is made to fit.
  EXPECT_LT(caption.x, 160);
  EXPECT_GT(caption.right(), 353);
  const Box handle = measure(img, find("@brivalto.vdz"));
  // The area ends at 184 + 201 = 385 and the handle at about 390. The taller box on the next line
  // shows that the handle leaves the area at the bottom only, not at the sides.
  EXPECT_GT(handle.bottom(), 385);
  EXPECT_TRUE((Box{912, 184, 209, 300}).contains(handle));
}

TEST(GetATurnPicture, ButtonHasItsOutlineAndGlossyFill) {
  const DecodedJpeg& img = picture("form2.jpg");
  struct Spot {
    int x, y;
    unsigned grey;
    // Wider where the grey changes quickly from row to row: 10 on the steep part of the fill and
    // 20 on the outline, where a small shift alters the value a lot.
    int tol;
  };
  // Left of the text and right of the rounded corners; the last three are the outline.
  const Spot spots[] = {{460, 366, 0x8A, 6},  {460, 392, 0x7A, 6},  {460, 405, 0x7A, 6},
                        {460, 422, 0x43, 10}, {460, 450, 0x13, 6},  {460, 490, 0x14, 6},
                        {640, 362, 0x52, 20}, {389, 432, 0x30, 20}, {640, 502, 0x3B, 20}};
  for (const Spot& s : spots) {
    SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
    const Rgb p = img.at(s.x, s.y);
    EXPECT_NEAR(p.r, static_cast<int>(s.grey), s.tol);
    EXPECT_NEAR(p.g, static_cast<int>(s.grey), s.tol);
    EXPECT_NEAR(p.b, static_cast<int>(s.grey), s.tol);
  }
  // The grey darkens from top to y 392, stays to y 410, then falls steeply to near-black.
  EXPECT_GT(img.at(460, 366).g, img.at(460, 385).g);
  // The steep part lies between these rows: the table has 0x7A, or 122, at y 405 and 0x43, or 67,
  // at y 422.
  EXPECT_GT(img.at(460, 415).g - img.at(460, 430).g, 40);
}

TEST(GetATurnPicture, ButtonTextIsWhiteAndCentredOnTheButton) {
  const DecodedJpeg& img = picture("form2.jpg");
  // The fill is not one colour, so the threshold does the separating: measured from grey 20, the
  // lightest fill in the table above, 0x8A, is about 204 away and white about 407. With 300 only
  // the lettering counts.
  const auto text = inkBox(img, {395, 368, 490, 130}, Rgb{20, 20, 20}, 300);
  ASSERT_TRUE(text.has_value());
  expectNear(*text, {482, 396, 319, 63}, kText);
  EXPECT_NEAR(text->centreX(), 389 + 502 / 2.0, 1.5);
}

// The logo's parts as drawn on the welcome screen at scale 1, relative to the phone body's
// top-left corner, and the ground around each.
struct Part {
  std::string name;
  double x, y, w, h;  // the region to look in, in units of the scale-1 drawing
  bool onBody;        // looked for against the phone's colour rather than the ground
};
// The order is fixed by the expected boxes of the welcome logo, which are matched by index, and
// the "wordmark" prefix is what marks a part to be skipped where there is no wordmark. The body's
// region starts 8 units outside it, so that all its edges lie within.
const Part kParts[] = {
    {"phone body", -8, -8, 155, 262, false},
    {"phone screen", 8, 10, 123, 197, true},
    {"home button", 45, 207, 49, 34, true},
    {"wordmark, first line", 148, 48, 342, 126, false},
    {"wordmark, second line", 308, 188, 182, 50, false},
};

struct Rendition {
  std::string file;
  // Where the phone body's top-left corner lies in the picture, and the factor from units of the
  // scale-1 drawing to pixels.
  double x, y, scale;
  Rgb ground, body;
  bool wordmark;
};
const Rendition kWelcome = {"form1.jpg", 398, 260, 1, kRed, {48, 47, 53}, true};
// Later tests pick entries by index, 0 for form4.jpg and 3 for the ticket's logo.jpg, so new ones
// belong at the end.
const Rendition kRenditions[] = {
    {"form4.jpg", 533, 652, 0.44, kRed, {48, 47, 53}, true},
    {"form2.jpg", 619, 688, 0.30, kRed, {48, 47, 53}, false},
    {"form3.jpg", 619, 688, 0.30, kRed, {48, 47, 53}, false},
    {"logo.jpg", 78, 245, 1.40, kWhite, {44, 44, 44}, true},
};

std::optional<Box> measurePart(const Rendition& r, const Part& p) {
  // Rounds the start down and the size up, to cover partly touched pixels. The phone screen on
  // form4.jpg starts at 533 + 8 x 0.44 = 536.52, so at 536, and its width of 54.12 becomes 55.
  const Box region{static_cast<int>(std::floor(r.x + p.x * r.scale)),
                   static_cast<int>(std::floor(r.y + p.y * r.scale)),
                   static_cast<int>(std::ceil(p.w * r.scale)),
                   static_cast<int>(std::ceil(p.h * r.scale))};
  // The phone's screen and home button are surrounded by the body, so they are told apart from its
  // colour; against the red ground the body itself would count as ink.
  return inkBox(picture(r.file), region, p.onBody ? r.body : r.ground);
}

TEST(Logo, WelcomeLogoPartsStandWhereTheyBelong) {
  const Box expected[] = {{398, 260, 139, 246},
                          {411, 275, 113, 189},
                          {455, 470, 25, 28},
                          {552, 315, 330, 113},
                          {713, 455, 169, 35}};
  for (std::size_t i = 0; i < std::size(kParts); ++i) {
    SCOPED_TRACE(kParts[i].name);
    const auto m = measurePart(kWelcome, kParts[i]);
    ASSERT_TRUE(m.has_value());
    expectNear(*m, expected[i], kDrawn);
  }
}

// The rays' wide ends, looked for along the first line 7 pixels inside each edge of the phone's
// screen (x 411 to 524, y 275 to 464 on the welcome screen), and the white margin outside them.
TEST(Logo, RaysEndWhereTheyBelongInsideAWhiteMargin) {
  const DecodedJpeg& img = picture("form1.jpg");
  using Runs = std::vector<std::pair<int, int>>;
  // Turns start and width into start and end, so that both ends of a ray can be compared directly:
  // (422, 52) becomes (422, 474).
  auto ends = [](const Runs& runs) {
    Runs out;
    for (auto [start, width] : runs) out.emplace_back(start, start + width);
    return out;
  };
  struct Case {
    std::string edge;
    Runs measured;
    Runs expected;  // from, to (exclusive)
  };
  // The lines follow from the screen's box: row 282 is 275 + 7, column 418 is 411 + 7, and with
  // the last column 523 and last row 463, seven back gives 516 and 456.
  const Case cases[] = {
      {"top: yellow, green",
       ends(rowRuns(img, 282, 415, 521, kWhite, 60)),
       {{422, 474}, {492, 518}}},
      {"right: green, blue",
       ends(columnRuns(img, 516, 282, 460, kWhite, 60)),
       {{282, 301}, {321, 368}}},
      {"bottom: purple, indigo",
       ends(rowRuns(img, 456, 415, 521, kWhite, 60)),
       {{419, 455}, {478, 513}}},
      {"left: red", ends(columnRuns(img, 418, 279, 460, kWhite, 60)), {{323, 373}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    // The number of runs has to agree before they are compared in pairs; a ray that is missing or
    // split in two stops the test here.
    ASSERT_EQ(c.measured.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(c.measured[i].first, c.expected[i].first, 3);
      EXPECT_NEAR(c.measured[i].second, c.expected[i].second, 3);
    }
  }
  // Between the rays' ends and the screen's edges there is nothing but the screen's white.
  for (int x = 417; x < 519; ++x) {
    // Row 279 lies between the screen's top at 275 and row 282, where the rays are already
    // present, so a ray drawn right up to the edge would colour it.
    EXPECT_LE(channelError(img.at(x, 279), kWhite), 12) << "top margin at x " << x;
    EXPECT_LE(channelError(img.at(x, 460), kWhite), 12) << "bottom margin at x " << x;
  }
  for (int y = 281; y < 458; ++y) {
    EXPECT_LE(channelError(img.at(415, y), kWhite), 12) << "left margin at y " << y;
    EXPECT_LE(channelError(img.at(520, y), kWhite), 12) << "right margin at y " << y;
  }
}

// The wordmark's strokes are even, a sixth of the letters' height: counted across the upright
// strokes a third of the way down each line.
TEST(Logo, WordmarkStrokeIsASixthOfTheLetterHeight) {
  struct Case {
    std::string file;
    int y, x0, x1;
    double stroke;
  };
  // Rows use whole-number division and strokes do not: 113 / 3 is 37, giving row 352, while the
  // stroke is 113 / 6.0, about 18.8. On form4.jpg the stroke shrinks with the scale to about 8.3.
  const Case cases[] = {
      {"form1.jpg", 315 + 113 / 3, 548, 886, 113 / 6.0},
      {"form1.jpg", 455 + 35 / 3, 709, 886, 35 / 6.0},
      {"form4.jpg", 677 + 50 / 3, 598, 750, 113 * 0.44 / 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " row " + std::to_string(c.y));
    const auto runs = rowRuns(picture(c.file), c.y, c.x0, c.x1, kRed, 166);
    // The loop below reads five runs without checking, so fewer must stop the test here.
    ASSERT_GE(runs.size(), 5u);
    // The uprights before the diagonals of V: B's, R's and I's on the first line; A, L, T, O.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(runs[i].second, c.stroke, 1.5) << "run " << i;
  }
}

TEST(Logo, EveryRenditionIsTheWelcomeLogoScaled) {
  for (const Rendition& r : kRenditions) {
    for (const Part& p : kParts) {
      // On form2.jpg and form3.jpg the logo is the phone alone.
      if (!r.wordmark && p.name.starts_with("wordmark")) continue;
      SCOPED_TRACE(r.file + ": " + p.name);
      // The reference is measured in the welcome picture and not taken from constants, so this
      // test compares drawings with each other; the welcome logo's own position is checked
      // separately.
      const auto base = measurePart(kWelcome, p);
      const auto m = measurePart(r, p);
      ASSERT_TRUE(base.has_value() && m.has_value());
      const double s = r.scale;
      // The offset from the body's corner is scaled and then moved: the phone screen starts 13 in
      // from the body, so on form4.jpg it belongs at 533 + 13 x 0.44, about 538.7.
      EXPECT_NEAR(m->x, r.x + (base->x - kWelcome.x) * s, kDrawn);
      EXPECT_NEAR(m->y, r.y + (base->y - kWelcome.y) * s, kDrawn);
      EXPECT_NEAR(m->w, base->w * s, kDrawn);
      EXPECT_NEAR(m->h, base->h * s, kDrawn);
    }
  }
}

// Spots inside each facet of the rays, in units of the scale-1 drawing relative to the body:
// a fraction of the way from the rays' centre towards a point of the facet's wide end.
struct FacetSpot {
  std::string facet;
  // `t` is 0 at the rays' centre and 1 at the wide end. It also separates facets that lie behind
  // one another: the indigo ray is darker at 0.5 and lighter at 0.93 on the same line.
  double endX, endY, t;
  unsigned colour;  // on the screens
  unsigned grey;    // on the ticket
};
const FacetSpot kFacets[] = {
    {"yellow, darker, lower side", 36.75, 21, 0.8, 0xE4D739, 0xCBCBCB},
    {"yellow, lighter, upper side", 62.25, 21, 0.8, 0xE6DC7A, 0xD5D5D5},
    {"green, darker, right side", 120, 32, 0.8, 0x87AB41, 0x959595},
    {"green, lighter, left side", 104, 21, 0.8, 0xB3C16C, 0xB4B4B4},
    {"blue, darker, lower side", 120, 96, 0.8, 0x3D649D, 0x5E5E5E},
    {"blue, lighter, upper side", 120, 72, 0.8, 0x94B6DB, 0xB0B0B0},
    {"indigo, darker", 97, 198, 0.5, 0x312F78, 0x343434},
    {"indigo, lighter, wide end", 97, 198, 0.93, 0x65669C, 0x6B6B6B},
    {"purple, darker, wide end", 38.5, 198, 0.93, 0x782376, 0x444444},
    {"purple, lighter, towards the centre", 38.5, 198, 0.35, 0x945B8E, 0x737373},
    {"red, darker, upper side", 19, 74, 0.8, 0xAF2522, 0x4D4D4D},
    {"red, lighter, lower side", 19, 101, 0.8, 0xB53D46, 0x626262},
};
// The rays' centre, about (95.5, 56.6): 73 % across and 22 % down the phone's screen, which starts
// 13, 15 inside the body and measures 113 x 189.
constexpr double kRayX = 13 + 0.73 * 113, kRayY = 15 + 0.22 * 189;

Rgb facetColour(const Rendition& r, const FacetSpot& f) {
  // The first facet on the welcome screen gives lx = 95.49 - 58.74 x 0.8, about 48.5, and ly about
  // 28.1. Taking off 0.5 turns a position between edges into a pixel index, so the sample is
  // centred on (446, 288).
  const double lx = kRayX + (f.endX - kRayX) * f.t, ly = kRayY + (f.endY - kRayY) * f.t;
  return mean3(picture(r.file), static_cast<int>(std::lround(r.x + lx * r.scale - 0.5)),
               static_cast<int>(std::lround(r.y + ly * r.scale - 0.5)));
}

TEST(Logo, RaysHaveTheirTwoTonesOnTheScreens) {
  // The welcome logo and its 0.44 version; the ticket's picture is compared with the greys in a
  // test of its own.
  for (const Rendition& r : {kWelcome, kRenditions[0]}) {
    for (const FacetSpot& f : kFacets) {
      SCOPED_TRACE(r.file + ": " + f.facet);
      EXPECT_LE(channelError(facetColour(r, f), hex(f.colour)), 14);
    }
  }
}

TEST(Logo, PhoneColoursOnTheScreensAndOnTheTicket) {
  const Rendition all[] = {kWelcome, kRenditions[0], kRenditions[3]};
  for (const Rendition& r : all) {
    SCOPED_TRACE(r.file);
    const DecodedJpeg& img = picture(r.file);
    // Takes positions relative to the body's corner. The home button spans 57 to 82 across and 210
    // to 238 down, so (69.5, 224) is its centre, and (30, 225) is body below the screen, which
    // ends at 204.
    auto at = [&](double lx, double ly) {
      return mean3(img, static_cast<int>(r.x + lx * r.scale), static_cast<int>(r.y + ly * r.scale));
    };
    EXPECT_LE(channelError(at(30, 225), r.body), 10) << "body";
    EXPECT_LE(channelError(at(30, 130), kWhite), 10) << "screen";
    EXPECT_LE(channelError(at(69.5, 224), kWhite), 10) << "home button";
  }
}

TEST(TicketLogo, MarkIsCentredWithItsMarginsOnPlainWhite) {
  const DecodedJpeg& img = picture("logo.jpg");
  // The whole canvas is searched, and the threshold is half the usual one, so fainter ink counts
  // towards the mark's bounds as well.
  const auto mark = inkBox(img, {0, 0, 834, 834}, kWhite, 40);
  ASSERT_TRUE(mark.has_value());
  expectNear(*mark, {78, 245, 677, 344}, kDrawn);
  // Compares the left margin with the right: the mark ends at 78 + 677 = 755, which leaves 79
  // against 78.
  EXPECT_NEAR(mark->x, 834 - mark->right(), 2) << "left and right margins";
  EXPECT_NEAR(mark->y, 834 - mark->bottom(), 2) << "top and bottom margins";
  // Counts off-white pixels more than about eight pixels away from the mark, a band left free for
  // JPEG ringing around its edges.
  int stray = 0;
  for (int y = 0; y < 834; ++y)
    for (int x = 0; x < 834; ++x)
      if ((x < 70 || x >= 764 || y < 237 || y >= 597) && channelError(img.at(x, y), kWhite) > 3)
        ++stray;
  EXPECT_EQ(stray, 0) << "the canvas is plain white";
}

TEST(TicketLogo, FacetsAreTheLumaGreysOfTheirColours) {
  const Rendition& ticket = kRenditions[3];
  for (const FacetSpot& f : kFacets) {
    SCOPED_TRACE(f.facet);
    const Rgb c = hex(f.colour);
    // The usual weights for turning RGB into brightness. The first facet, 228, 215, 57, gives
    // about 200.9, and its grey in the table is 0xCB, or 203.
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    const Rgb p = facetColour(ticket, f);
    EXPECT_LE(channelError(p, hex(f.grey)), 5);
    // The picture may be 5 off the table's grey, as on the line above, and the remaining 4 allow
    // for the table's grey not being exactly the computed one.
    EXPECT_NEAR(p.g, luma, 4 + 5);
    // The three channels must nearly agree, so a tinted pixel of the right brightness still fails.
    EXPECT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 3) << "a grey";
  }
}

TEST(TicketLogo, WordmarkIsLogoGrey) {
  const DecodedJpeg& img = picture("logo.jpg");
  // The first line's left stem, which is solid for its whole height.
  int dark = 0;
  // Samples 8 pixels inside the stem, which begins at about x 293, clear of its blurred edge. More
  // than 120 of the 140 rows must match, so a few disturbed rows are tolerated but a gap in the
  // stem is not.
  for (int y = 330; y < 470; ++y)
    if (channelError(img.at(293 + 8, y), Rgb{44, 44, 44}) <= 8) ++dark;
  EXPECT_GT(dark, 120);
}

}  // namespace
