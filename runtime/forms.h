#pragma once

// The forms runtime: screens as top-level kiosk windows, their controls, and one dispatch point
// through which every event reaches the program's handlers. No Qt type shows in this header.

#include <functional>
#include <memory>
#include <string>

#include "runtime/picture.h"

namespace rt {

// A rectangle in twips of a screen's client area (15 twips per pixel).
struct TwipsRect {
  int left;
  int top;
  int width;
  int height;
};

// A text box that is never shown and never takes the focus: it only carries its text.
class TextBox {
 public:
  explicit TextBox(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const noexcept { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

// An image control that is never shown: it holds a picture.
class Image {
 public:
  explicit Image(rt::Picture picture) : picture_(std::move(picture)) {}
  const rt::Picture& Picture() const noexcept { return picture_; }

 private:
  rt::Picture picture_;
};

// What a screen's stored layout gives its window.
struct FormLayout {
  std::string caption;
  std::string picture;  // resource path of the background picture
};

class Form {
 public:
  explicit Form(FormLayout layout);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Loads the screen if needed, makes it visible, brings it in front of all other screens and
  // gives it the keyboard focus.
  void Show();
  // Makes the window and controls and raises Load, once; later calls do nothing.
  void Load();
  bool Loaded() const noexcept;

  struct Window;

 protected:
  // The events a screen may handle; the defaults do nothing.
  virtual void Form_Load() {}
  virtual void Form_Click() {}
  virtual void Form_GotFocus() {}
  // Whether a click on the screen itself is handled (Form_Click overridden).
  virtual bool HandlesClick() const { return false; }

  // Called while loading, before Load is raised: the screen makes its controls here.
  virtual void MakeControls() {}
  // A transparent area that raises on_click for a press and release inside it.
  void AddImageArea(TwipsRect rect, std::function<void()> on_click);

 private:
  friend struct Window;
  FormLayout layout_;
  std::unique_ptr<Window> window_;
};

// Hands control to the forms runtime: makes the application, runs start (which shows the
// start-up screen) inside the error boundary and dispatches events until the program ends.
// Returns the process's exit status.
int Run(int argc, char** argv, const std::function<void()>& start);

// Ends the program at once, exit status 0; no further handler runs.
[[noreturn]] void End();

}  // namespace rt
