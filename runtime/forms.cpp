#include "runtime/forms.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QSysInfo>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <vector>

#include "runtime/error.h"
#include "runtime/forms_window.h"
#include "runtime/picture_image.h"

namespace rt {

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr long kInternalError = 51;

// Thrown by End() to unwind the running handler; only Dispatch catches it. Not a
// std::exception, so that nothing that catches those can swallow it.
struct EndRequest {};

// The run's state: once stopped, no handler runs again.
struct RunState {
  bool stopped = false;
  int depth = 0;  // handlers running (nested only through a load raised inside a handler)
  std::optional<int> exit_status;
};

RunState& State() {
  static RunState state;
  return state;
}

// Every window that exists, so that the run can destroy them before the application goes.
std::vector<Form::Window*>& LiveWindows() {
  static std::vector<Form::Window*> windows;
  return windows;
}

void Finish(int status) {
  RunState& state = State();
  state.stopped = true;
  state.exit_status = status;
  std::fflush(stdout);
  std::fflush(stderr);
  if (QCoreApplication* app = QCoreApplication::instance()) app->exit(status);
}

// The standard message for an error that left a handler: one line on standard error, a
// modal box, then the end of the program with status 1.
void ReportAndEnd(long number, const std::string& description) {
  State().stopped = true;
  std::cerr << "turn-kiosk: run-time error " << number << ": " << description << std::endl;
  if (QApplication::instance() != nullptr) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("turn-kiosk"),
                    QStringLiteral("Run-time error '%1':\n\n%2")
                        .arg(number)
                        .arg(QString::fromStdString(description)),
                    QMessageBox::Ok);
    box.exec();
  }
  Finish(1);
}

// The one place through which every handler runs and where every error that leaves one ends.
void Dispatch(const std::function<void()>& handler) {
  RunState& state = State();
  if (state.stopped) return;
  ++state.depth;
  try {
    handler();
    --state.depth;
    return;
  } catch (const EndRequest&) {
    --state.depth;
    if (state.depth > 0) throw;
    Finish(0);
    return;
  } catch (const RuntimeError& error) {
    --state.depth;
    if (state.depth > 0) throw;
    ReportAndEnd(error.Number(), error.Description());
  } catch (const std::bad_alloc& error) {
    --state.depth;
    if (state.depth > 0) throw;
    ReportAndEnd(err::kOutOfMemory, std::string("Out of memory: ") + error.what());
  } catch (const std::exception& error) {
    --state.depth;
    if (state.depth > 0) throw;
    ReportAndEnd(kInternalError, std::string("Internal error: ") + error.what());
  }
}

QRect PixelRect(const TwipsRect& rect) {
  return QRect(rect.left / kTwipsPerPixel, rect.top / kTwipsPerPixel, rect.width / kTwipsPerPixel,
               rect.height / kTwipsPerPixel);
}

QPoint PixelAt(const QPointF& position) {
  return QPoint(static_cast<int>(std::floor(position.x())),
                static_cast<int>(std::floor(position.y())));
}

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->connection();
}

// An atom of the X server, by name.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
      connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// What Qt does not say for us on X11: no taskbar entry, and a title that stays empty (Qt
// puts the application's name in place of an empty one). Set before the first map, so that
// Qt merges its own window states with ours and a window manager reads them on mapping.
void SetNativeHints(QWidget& widget, bool empty_title) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const auto window = static_cast<xcb_window_t>(widget.winId());
  const xcb_atom_t skip_taskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, Atom(connection, "_NET_WM_STATE"),
                      XCB_ATOM_ATOM, 32, 1, &skip_taskbar);
  if (empty_title) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_NAME"),
                        Atom(connection, "UTF8_STRING"), 8, 0, "");
  }
  xcb_flush(connection);
}

// The picture as the window's background in the X server, black where the window is larger:
// the server then draws it itself whenever the window is mapped or exposed, also while a
// handler holds the event loop (the thank-you screen during its wait, before Qt can paint).
bool SetBackgroundPicture(const QWidget& widget, const QImage& picture) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return false;
  const auto window = static_cast<xcb_window_t>(widget.winId());
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
      &std::free);
  if (!geometry || geometry->depth != 24) return false;
  // Only the common layout is written directly: 32 bits per pixel, least significant byte
  // first, as QImage::Format_RGB32 holds it on this machine.
  const xcb_setup_t* setup = xcb_get_setup(connection);
  bool layout_matches = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
       xcb_format_next(&formats)) {
    if (formats.data->depth == 24) {
      layout_matches = formats.data->bits_per_pixel == 32 &&
                       setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
                       QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    }
  }
  if (!layout_matches) return false;

  const QSize size = widget.size();
  // A picture of the window's own size goes up as it is; any other is framed in black first.
  QImage framed;
  if (picture.size() != size || picture.format() != QImage::Format_RGB32) {
    framed = QImage(size, QImage::Format_RGB32);
    framed.fill(Qt::black);
    QPainter painter(&framed);
    painter.drawImage(QPoint(0, 0), picture);
  }
  const QImage& canvas = framed.isNull() ? picture : framed;
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_create_pixmap(connection, 24, pixmap, window, static_cast<uint16_t>(size.width()),
                    static_cast<uint16_t>(size.height()));
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, pixmap, 0, nullptr);
  // In bands of rows that fit into one request.
  const auto row_bytes = static_cast<uint32_t>(canvas.bytesPerLine());
  const uint32_t max_bytes = xcb_get_maximum_request_length(connection) * 4 - 64;
  const int band = std::max(1, static_cast<int>(max_bytes / row_bytes));
  for (int top = 0; top < size.height(); top += band) {
    const int rows = std::min(band, size.height() - top);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                  static_cast<uint16_t>(size.width()), static_cast<uint16_t>(rows), 0,
                  static_cast<int16_t>(top), 0, 24, row_bytes * static_cast<uint32_t>(rows),
                  canvas.constScanLine(top));
  }
  xcb_free_gc(connection, gc);
  xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_free_pixmap(connection, pixmap);  // the window keeps it as long as it needs it
  xcb_flush(connection);
  return true;
}

// Whether the X server gives the keyboard focus to this window now (a round trip: every
// request sent before has been carried out).
bool HoldsXFocus(const QWidget& widget) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return true;
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
  return reply && reply->focus == static_cast<xcb_window_t>(widget.winId());
}

bool IsViewable(const QWidget& widget) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return true;
  const auto window = static_cast<xcb_window_t>(widget.winId());
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                      nullptr),
      &std::free);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void WaitUntilExposed(const QWidget& widget) {
  QElapsedTimer waited;
  waited.start();
  while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) &&
         waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
}

// Moves the keyboard focus at once, in the order of the shows, so that a focus-in that the
// window system reports later can be told from the current one.
void GiveXFocus(const QWidget& widget) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  if (!IsViewable(widget)) return;  // a window manager still maps it, and focuses it then
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(widget.winId()),
                      XCB_CURRENT_TIME);
  xcb_flush(connection);
}

}  // namespace

struct Form::Window {
  struct Area {
    QRect pixels;
    std::function<void()> on_click;
  };

  explicit Window(Form& owner) : form(owner) { LiveWindows().push_back(this); }
  ~Window() {
    if (registered) std::erase(LiveWindows(), this);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The area under a pixel, if any.
  const Area* AreaAt(QPoint pixel) const {
    const auto found = std::find_if(areas.begin(), areas.end(), [pixel](const Area& area) {
      return area.pixels.contains(pixel);
    });
    return found == areas.end() ? nullptr : &*found;
  }

  void Click(QPoint press, QPoint release) {
    const Area* pressed = AreaAt(press);
    if (pressed != nullptr) {
      if (AreaAt(release) == pressed) Dispatch(pressed->on_click);
      return;
    }
    if (form.HandlesClick() && widget->rect().contains(release)) {
      Dispatch([this] { form.Form_Click(); });
    }
  }

  // The screen has gained the focus: it alone holds it now, and its GotFocus runs.
  void Gained() {
    TakeFocus();
    Dispatch([this] { form.Form_GotFocus(); });
  }

  void TakeFocus() {
    for (Form::Window* other : LiveWindows()) other->has_focus = other == this;
  }

  // A focus-in from the window system: a new gain only if the window holds the focus now
  // and the show that gave it has not already reported it.
  void FocusIn() {
    if (has_focus || !HoldsXFocus(*widget)) return;
    Gained();
  }

  void FocusOut() {
    if (!HoldsXFocus(*widget)) has_focus = false;
  }

  Form& form;
  std::vector<Area> areas;
  std::unique_ptr<KioskWindow> widget;
  bool loaded = false;
  bool has_focus = false;
  // Cleared when the run ends: the screens outlive the registry, which goes with the statics.
  bool registered = true;
};

KioskWindow::KioskWindow(Form::Window& owner, QImage picture)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      owner_(owner),
      picture_(std::move(picture)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_QuitOnClose, false);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  // With no child that can take it, the window itself takes the keyboard focus.
  setFocusPolicy(Qt::StrongFocus);
}

// Once the X server holds the picture, Qt keeps no copy of it and no buffer to paint into.
void KioskWindow::LeavePaintingToTheServer() {
  server_paints_ = true;
  picture_ = QImage();
  setAttribute(Qt::WA_PaintOnScreen);
}

QPaintEngine* KioskWindow::paintEngine() const {
  return server_paints_ ? nullptr : QWidget::paintEngine();
}

void KioskWindow::paintEvent(QPaintEvent*) {
  if (server_paints_) return;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(QPoint(0, 0), picture_);
}

void KioskWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  press_at_ = PixelAt(event->position());
}

void KioskWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  owner_.Click(press_at_, PixelAt(event->position()));
}

void KioskWindow::focusInEvent(QFocusEvent*) { owner_.FocusIn(); }

void KioskWindow::focusOutEvent(QFocusEvent*) { owner_.FocusOut(); }

// A kiosk stays up: the window system's close request is refused.
void KioskWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

Form::Form(FormLayout layout) : layout_(std::move(layout)) {}

Form::~Form() = default;

bool Form::Loaded() const noexcept { return window_ != nullptr && window_->loaded; }

void Form::Load() {
  if (window_) return;
  const Picture picture = Picture::FromResource(layout_.picture);
  auto window = std::make_unique<Window>(*this);
  window->widget = std::make_unique<KioskWindow>(*window, picture.Pixels().image);
  KioskWindow& widget = *window->widget;
  widget.setWindowTitle(QString::fromStdString(layout_.caption));
  // Without a window manager full screen is only a hint: the window takes the display's
  // geometry itself.
  if (QScreen* screen = QGuiApplication::primaryScreen()) widget.setGeometry(screen->geometry());
  widget.setWindowState(Qt::WindowFullScreen);
  SetNativeHints(widget, layout_.caption.empty());
  if (SetBackgroundPicture(widget, picture.Pixels().image)) widget.LeavePaintingToTheServer();
  window_ = std::move(window);
  MakeControls();
  Form_Load();
  window_->loaded = true;
}

void Form::Show() {
  Load();
  KioskWindow& widget = *window_->widget;
  const bool first_show = !widget.isVisible();
  widget.show();
  widget.raise();
  // The window is its own focus widget, so that a later activation by the window system
  // gives it the keyboard focus again; Qt would otherwise only clear the focus of the screen
  // it leaves.
  widget.setFocus(Qt::ActiveWindowFocusReason);
  // Qt defers the activation of a window it has not yet seen mapped to the moment its event
  // loop sees the mapping, which would come after whatever this handler shows next and bring
  // this screen back in front. Where a window manager maps it, wait for that first (touches
  // stay queued meanwhile).
  if (first_show && !IsViewable(widget)) WaitUntilExposed(widget);
  widget.activateWindow();
  GiveXFocus(widget);
  // Taking the focus is part of the show: GotFocus runs before the caller goes on, so a
  // second touch queued behind the first finds the first one's ticket printed.
  window_->Gained();
}

void Form::AddImageArea(TwipsRect rect, std::function<void()> on_click) {
  window_->areas.push_back({PixelRect(rect), std::move(on_click)});
}

int Run(int argc, char** argv, const std::function<void()>& start) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  Dispatch(start);
  if (!State().exit_status) QApplication::exec();
  // The windows go before the application does.
  for (Form::Window* window : LiveWindows()) {
    window->widget.reset();
    window->registered = false;
  }
  LiveWindows().clear();
  std::fflush(stdout);
  std::fflush(stderr);
  return State().exit_status.value_or(0);
}

void End() {
  if (State().depth > 0) throw EndRequest{};
  // Outside any handler there is nothing to unwind.
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(0);
}

}  // namespace rt
