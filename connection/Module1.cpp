/*
 * Turns the failure that Conectar returns into a thrown exception.
 */
#include "connection/Module1.h"

namespace connection {

void ConectarBase() {
  if (auto failure = conexion->Conectar()) throw *failure;
}

}  // namespace connection
