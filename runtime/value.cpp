#include "runtime/value.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "runtime/error.h"

namespace rt {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string NumberText(double number) {
  std::string text = std::to_string(number);
  // to_string always writes six decimals; drop the ones that say nothing.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal number with optional sign, fraction and exponent, blanks allowed around it.
bool ParseNumber(const std::string& text, double& out) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  if (begin == end) return false;
  const std::string body = text.substr(begin, end - begin);
  // strtod would also take hexadecimal, "inf" and "nan"; a turn number is none of those.
  for (char c : body) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  char* stop = nullptr;
  errno = 0;
  out = std::strtod(body.c_str(), &stop);
  return stop == body.c_str() + body.size() && errno != ERANGE;
}

}  // namespace

std::string Value::Describe() const {
  if (IsNull()) return "Null";
  if (IsNumber()) return NumberText(Number());
  return Quoted(Text());
}

std::int16_t ToInteger16(const Value& value) {
  if (value.IsNull()) {
    throw RuntimeError(err::kInvalidUseOfNull, "Invalid use of Null: the value is Null");
  }
  double number = 0;
  if (value.IsNumber()) {
    number = value.Number();
  } else if (!ParseNumber(value.Text(), number)) {
    throw RuntimeError(err::kTypeMismatch,
                       "Type mismatch: " + value.Describe() + " is not a number");
  }
  const double rounded = std::nearbyint(number);  // ties to even
  if (!(rounded >= INT16_MIN && rounded <= INT16_MAX)) {
    throw RuntimeError(err::kOverflow,
                       "Overflow: " + value.Describe() + " does not fit in -32768..32767");
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace rt
