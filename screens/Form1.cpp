/*
 * A click on this screen shows Form2, creating it on first use.
 */
#include "screens/Form1.h"

#include "screens/Form2.h"

namespace screens {

Form1Screen::Form1Screen() : rt::Form({.caption = "Form1", .picture = ":/pictures/form1.jpg"}) {}

void Form1Screen::Form_Click() { Form2->Show(); }

}  // namespace screens
