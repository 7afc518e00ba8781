/*
 * Declares a clickable screen and the program-wide slot that creates it when first reached.
 */
#pragma once

#include "runtime/forms.h"
#include "runtime/slot.h"

namespace screens {

// The welcome screen.
class Form1Screen : public rt::Form {
 public:
  Form1Screen();

 protected:
  void Form_Click() override;
  bool HandlesClick() const override { return true; }
};

inline rt::Slot<Form1Screen> Form1;

}  // namespace screens
