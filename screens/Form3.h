#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/forms.h"
#include "runtime/slot.h"

namespace screens {

// The channel question: numbers the turns and records each one.
class Form3Screen : public rt::Form {
 public:
  Form3Screen();

  std::int16_t numero = 0;

 protected:
  void MakeControls() override;
  void Form_Load() override;

 private:
  void Image1_Click();
  void facebook_Click();
  void instagram_Click();
  void internet_Click();
  void radio_Click();
  void recomenda_Click();
  void Image2_Click();

  void IssueTurn(std::string_view channel_tail);
};

inline rt::Slot<Form3Screen> Form3;

}  // namespace screens
