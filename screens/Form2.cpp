#include "screens/Form2.h"

#include "screens/Form3.h"

namespace screens {

Form2Screen::Form2Screen() : rt::Form({.caption = "Form2", .picture = ":/pictures/form2.jpg"}) {}

// The first show loads Form3, which connects and reads the last number before it appears.
void Form2Screen::Form_Click() { Form3->Show(); }

}  // namespace screens
