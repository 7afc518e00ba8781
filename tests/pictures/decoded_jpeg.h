#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  int r, g, b;
};

// The header fields of a JPEG file that the pictures' format fixes.
struct JpegHeader {
  std::vector<std::uint8_t> frameMarkers;  // the SOFn markers (0xC0..0xCF) in the file
  bool progressive = false;
  bool arithmetic = false;
  int precision = 0;
  int components = 0;
  std::vector<std::pair<int, int>> sampling;  // h, v per component
  bool jfif = false;
  int densityUnit = -1;
  int xDensity = 0, yDensity = 0;
};

// A decoded picture: header and RGB pixels.
struct DecodedJpeg {
  JpegHeader header;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Reads and decodes the file; throws std::runtime_error with libjpeg's message on failure.
DecodedJpeg decodeJpeg(const std::string& path);
