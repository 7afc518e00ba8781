#pragma once

// Private to the runtime: the Qt widget behind a screen's window.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "runtime/forms.h"

namespace rt {

// A kiosk window: no border, filling the display, the picture at its natural size on black.
// It turns the window system's events into the screen's events and ignores close requests.
class KioskWindow final : public QWidget {
 public:
  KioskWindow(Form::Window& owner, QImage picture);

  void LeavePaintingToTheServer();
  QPaintEngine* paintEngine() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Form::Window& owner_;
  QImage picture_;
  bool pressed_ = false;
  QPoint press_at_;
  bool server_paints_ = false;
};

}  // namespace rt
