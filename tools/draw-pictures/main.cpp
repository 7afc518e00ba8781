// Draws the kiosk's five pictures and writes them as JPEG files into the folder it is given.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <exception>

#include "jpeg_file.h"
#include "pictures.h"
#include "text.h"

int main(int argc, char** argv) {
  // Qt needs the application object before fonts can be loaded or text painted.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PICTURES_DIR\n", argv[0]);
    return 2;
  }
  try {
    // Comes before the draw calls, which set text in these fonts.
    loadFonts();
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const JpegLayout screen{.lumaSampling = 1, .densityUnit = 1, .density = 72, .quality = 92};
    // Density unit 0 with density 1 states square pixels and no physical size.
    const JpegLayout ticket{.lumaSampling = 2, .densityUnit = 0, .density = 1, .quality = 92};
    // Each picture is written before the next is drawn, so an exception leaves the earlier files
    // in place and the exit status is 1.
    writeJpeg(drawWelcome(), screen, dir.filePath(QStringLiteral("form1.jpg")));
    writeJpeg(drawGetATurn(), screen, dir.filePath(QStringLiteral("form2.jpg")));
    writeJpeg(drawChannelQuestion(), screen, dir.filePath(QStringLiteral("form3.jpg")));
    writeJpeg(drawThankYou(), screen, dir.filePath(QStringLiteral("form4.jpg")));
    writeJpeg(drawTicketLogo(), ticket, dir.filePath(QStringLiteral("logo.jpg")));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "draw-pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
