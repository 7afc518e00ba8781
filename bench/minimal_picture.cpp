// The plainest Qt program that shows one picture over the whole screen: the start-up and
// memory baseline for the kiosk.
#include <QApplication>
#include <QLabel>
#include <QPixmap>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  QLabel label;
  label.setWindowTitle(QStringLiteral("minimal"));
  label.setPixmap(QPixmap(QString::fromLocal8Bit(argv[1])));
  label.showFullScreen();
  return app.exec();
}
