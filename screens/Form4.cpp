/*
 * Each time the screen takes the focus it prints one ticket and then shows Form1 again. The number
 * printed is the text of Text1, so the caller fills that before showing the screen.
 */
#include "screens/Form4.h"

#include <string>

#include "runtime/picture.h"
#include "runtime/printer.h"
#include "runtime/system.h"
#include "screens/Form1.h"
#include "screens/centring.h"

namespace screens {

Form4Screen::Form4Screen() : rt::Form({.caption = "Form4", .picture = ":/pictures/form4.jpg"}) {}

void Form4Screen::MakeControls() {
  text1_.emplace("Text1");
  image1_.emplace(rt::Picture::FromResource(":/pictures/logo.jpg"));
}

// text1_ is empty until MakeControls has run, so Load comes before the dereference.
rt::TextBox& Form4Screen::Text1() {
  Load();
  return *text1_;
}

rt::Image& Form4Screen::Image1() {
  Load();
  return *image1_;
}

void Form4Screen::Form_GotFocus() {
  rt::Sleep(1000);
  rt::Printer()->PaintPicture(Image1().Picture(), 500, 1, 3000, 3000);
  rt::Printer()->SetCurrentY(3000);
  rt::Printer()->SetFontSize(18);
  rt::Printer()->SetFontBold(true);
  rt::Printer()->Print("Bienvenido a Brivalto");
  rt::Printer()->SetFontBold(false);
  rt::Printer()->Print("Su número es:");
  // The size is set before Centre, which measures in the current font; measured at 18 points, the
  // 60-point number would start too far right.
  rt::Printer()->SetFontSize(60);
  Centre(Text1().Text());
  rt::Printer()->Print(Text1().Text());
  rt::Printer()->SetFontSize(10);
  rt::Printer()->Print("");
  Centre("Facebook @BrivaltoVdz");
  rt::Printer()->Print("Facebook @BrivaltoVdz");
  Centre("Instagram @brivalto.vdz");
  rt::Printer()->Print("Instagram @brivalto.vdz");
  rt::Printer()->EndDoc();
  Form1->Show();
}

// Width first, printable width second, as the centring rule reads them.
void Form4Screen::Centre(std::string_view text) {
  // A text 2000 twips wide on a printable width of 10000 starts at (10000 - 2000) / 2 = 4000.
  const float text_width = rt::Printer()->TextWidth(text);
  rt::Printer()->SetCurrentX(
      CentredPosition(text_width, [] { return rt::Printer()->ScaleWidth(); }));
}

}  // namespace screens
