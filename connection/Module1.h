#pragma once

#include "connection/Class1.h"
#include "runtime/slot.h"

namespace connection {

// The one Class1 of the program, created on first use.
inline rt::Slot<Class1> conexion;

// Makes conexion connect; raises Conectar's failure as a run-time error.
void ConectarBase();

}  // namespace connection
