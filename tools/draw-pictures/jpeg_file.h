#pragma once

#include <QImage>
#include <QString>

// How one picture's file is laid out; the fields libjpeg writes into the headers.
struct JpegLayout {
  int lumaSampling = 1;  // h and v sampling factor of Y; chroma stays 1x1
  int densityUnit = 1;   // 0: aspect ratio only, 1: dots per inch
  int density = 72;
  int quality = 92;
};

// Writes a baseline JFIF file with 8-bit samples and three components. Throws std::runtime_error
// carrying libjpeg's message on failure.
void writeJpeg(const QImage& image, const JpegLayout& layout, const QString& path);
