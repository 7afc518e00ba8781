#pragma once

#include <memory>
#include <optional>

#include "runtime/data.h"
#include "runtime/error.h"

namespace connection {

// What Class1's operations report: nothing on success, the failure otherwise.
using Failure = std::optional<rt::RuntimeError>;

// Creates, opens and keeps the kiosk's one database connection and hands it out.
// Its operations never raise: each returns its failure to the caller.
class Class1 {
 public:
  // Puts a new connection into cnx, gives it the connection string and opens it.
  [[nodiscard]] Failure Conectar();
  // A further reference to the connection in cnx (empty before the first Conectar).
  std::shared_ptr<rt::Connection> db() const { return cnx_; }
  // Closes the connection in cnx, which keeps it.
  [[nodiscard]] Failure Cerrar();

 private:
  std::shared_ptr<rt::Connection> cnx_;
};

}  // namespace connection
