/*
 * Assembles the ODBC connection string from fixed attributes around the password, which is braced
 * only when its characters require it.
 */
#include "connection/connection_string.h"

namespace connection {

namespace {

bool NeedsBraces(std::string_view password) {
  if (password.find_first_of(";{}") != std::string_view::npos) return true;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !password.empty() && (blank(password.front()) || blank(password.back()));
}

}  // namespace

std::string BuildConnectionString(std::string_view password) {
  std::string text = "DSN=kelvaro;UID=brivalto;PWD=";
  if (NeedsBraces(password)) {
    text += '{';
    for (char c : password) {
      text += c;
      // The password a}b;c becomes {a}}b;c}; a single '}' would end the braced value early.
      if (c == '}') text += '}';
    }
    text += '}';
  } else {
    text += password;
  }
  text += ";DATABASE=kelvaro;OPTION=";
  // A literal: no stream or locale touches the option bits.
  text += "18475";
  return text;
}

}  // namespace connection
