/*
 * Declares a clickable screen and its slot, which holds one instance until the program ends.
 */
#pragma once

#include "runtime/forms.h"
#include "runtime/slot.h"

namespace screens {

// The get-a-turn screen.
class Form2Screen : public rt::Form {
 public:
  Form2Screen();

 protected:
  void Form_Click() override;
  bool HandlesClick() const override { return true; }
};

inline rt::Slot<Form2Screen> Form2;

}  // namespace screens
