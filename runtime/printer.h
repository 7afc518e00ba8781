#pragma once

// The printer object of the default printer. Positions and widths are twips (1440 per inch)
// from the top-left corner of the printable area; font sizes are points.

#include <memory>
#include <string_view>

#include "runtime/picture.h"

namespace rt {

class PrinterObject {
 public:
  PrinterObject();
  ~PrinterObject();
  PrinterObject(const PrinterObject&) = delete;
  PrinterObject& operator=(const PrinterObject&) = delete;

  // Draws the whole picture scaled into the box; opens a document if none is open.
  void PaintPicture(const Picture& picture, double x, double y, double width, double height);
  void SetCurrentX(double twips);
  void SetCurrentY(double twips);
  double CurrentX() const;
  double CurrentY() const;
  void SetFontSize(double points);
  void SetFontBold(bool on);
  // Width of the text in the current font, size and style.
  float TextWidth(std::string_view text);
  // Width of the printable area.
  float ScaleWidth();
  // Prints the text at the current position, then moves to the start of the next line.
  void Print(std::string_view text);
  // Ends the open document and hands it to the default printer.
  void EndDoc();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The one printer object of the run, created on first use. Every failing operation raises
// a RuntimeError ("Printer error ..."), naming the printer or the missing default printer.
std::shared_ptr<PrinterObject> Printer();

}  // namespace rt
