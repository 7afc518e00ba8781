// The plainest Qt program that shows one picture over the whole screen: the start-up and
// memory baseline for the kiosk.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  QLabel label;
  label.setWindowTitle(QStringLiteral("minimal"));
  label.setPixmap(QPixmap(QString::fromLocal8Bit(argv[1])));
  // Without a window manager a full-screen request alone leaves the default size.
  label.setGeometry(label.screen()->geometry());
  label.showFullScreen();
  return app.exec();
}
