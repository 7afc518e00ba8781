#pragma once

#include <optional>
#include <string_view>

#include "runtime/forms.h"
#include "runtime/slot.h"

namespace screens {

// The thank-you screen: each time it takes the focus it prints the ticket.
class Form4Screen : public rt::Form {
 public:
  Form4Screen();

  // Reaching a control loads the screen first, without showing it.
  rt::TextBox& Text1();
  rt::Image& Image1();

 protected:
  void MakeControls() override;
  void Form_GotFocus() override;

 private:
  static void Centre(std::string_view text);

  std::optional<rt::TextBox> text1_;
  std::optional<rt::Image> image1_;
};

inline rt::Slot<Form4Screen> Form4;

}  // namespace screens
