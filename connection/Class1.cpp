/*
 * Wraps an rt::Connection so that its run-time errors come back as values instead of exceptions.
 */
#include "connection/Class1.h"

#include "connection/connection_string.h"
#include "connection/password.h"

namespace connection {

Failure Class1::Conectar() {
  try {
    // Replaced before anything can fail, so after a failed attempt cnx_ holds a new, closed
    // connection.
    cnx_ = rt::Connection::Create();
    cnx_->SetConnectionString(BuildConnectionString(ReadPassword()));
    cnx_->Open();
  } catch (const rt::RuntimeError& failure) {
    return failure;
  }
  return std::nullopt;
}

Failure Class1::Cerrar() {
  if (!cnx_) {
    return rt::RuntimeError(rt::err::kObjectNotSet, "Object variable not set: no connection");
  }
  try {
    cnx_->Close();
  } catch (const rt::RuntimeError& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace connection
