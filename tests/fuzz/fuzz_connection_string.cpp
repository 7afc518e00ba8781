// Whatever the password file holds, the connection string parses back, by ODBC's own rules, into
// exactly the five attributes with the password unchanged: no password can add or alter one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "connection/connection_string.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Appends the attributes to `out` in the order found. Returns false for a key without '=', a ';'
// inside a key, an unclosed brace or text between a closing brace and the next ';'. Empty text is
// valid and gives no attributes.
bool Parse(const std::string& text, Attributes& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t eq = text.find('=', i);
    if (eq == std::string::npos) return false;
    std::string key = text.substr(i, eq - i);
    if (key.find(';') != std::string::npos) return false;
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '{') {
      ++i;
      for (;;) {
        if (i >= text.size()) return false;
        // Inside braces a doubled '}' stands for one and a single '}' ends the value, so {a}}b;c}
        // reads as a}b;c.
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            value += '}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      if (i < text.size() && text[i] != ';') return false;
    } else {
      const std::size_t semi = text.find(';', i);
      value = text.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
      i = semi == std::string::npos ? text.size() : semi;
    }
    out.emplace_back(std::move(key), std::move(value));
    if (i < text.size()) ++i;  // the ';'
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string password(reinterpret_cast<const char*>(data), size);
  // Passwords with a NUL byte are left out of the property.
  if (password.find('\0') != std::string::npos) return 0;
  const std::string text = connection::BuildConnectionString(password);
  Attributes attributes;
  // Aborting is how the fuzzer learns of a failure.
  if (!Parse(text, attributes)) std::abort();
  const Attributes expected = {{"DSN", "kelvaro"},
                               {"UID", "brivalto"},
                               {"PWD", password},
                               {"DATABASE", "kelvaro"},
                               {"OPTION", "18475"}};
  // Comparing whole vectors also catches an extra, repeated or reordered attribute.
  if (attributes != expected) std::abort();
  return 0;
}
