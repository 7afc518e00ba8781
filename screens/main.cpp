/*
 * Hands control to rt::Run with a callback that shows Form1.
 */
#include "runtime/forms.h"
#include "screens/Form1.h"

int main(int argc, char** argv) {
  return rt::Run(argc, argv, [] { screens::Form1->Show(); });
}
