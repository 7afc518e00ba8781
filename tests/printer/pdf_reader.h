#pragma once

// Reads a printed PDF back with poppler-utils, and runs the small commands the tests need.

#include <filesystem>
#include <string>
#include <vector>

namespace test {

// Standard output of a shell command; fails the calling test when it exits non-zero.
std::string Run(const std::string& command);
// The exit status of a shell command, its output discarded.
int Status(const std::string& command);
std::string Quoted(const std::string& text);

struct Box {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // points from the page's top-left
  double Height() const { return y_max - y_min; }
};

struct TextLine {
  std::string text;  // the words joined by one space
  Box box;
};

// The text lines of page 1, top to bottom, from pdftotext -bbox-layout.
std::vector<TextLine> ReadLines(const std::filesystem::path& pdf);

struct Image {
  int width = 0, height = 0;
  double x_ppi = 0, y_ppi = 0;
};
// Every image of the document, from pdfimages -list.
std::vector<Image> ReadImages(const std::filesystem::path& pdf);

// Where the images are drawn on page 1, and the font of each text run, from pdftohtml -xml.
struct Layout {
  std::vector<Box> images;
  struct Run {
    std::string text;
    std::string font_family;
    double font_size = 0;
    bool bold = false;
  };
  std::vector<Run> runs;
};
Layout ReadLayout(const std::filesystem::path& pdf);

// The names of the fonts embedded, from pdffonts.
std::vector<std::string> ReadFonts(const std::filesystem::path& pdf);

// The page size in points, from pdfinfo.
Box ReadPage(const std::filesystem::path& pdf);

}  // namespace test
