#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace rt {

// A field's value as the data objects hand it out: NULL, a number or a text.
class Value {
 public:
  Value() = default;  // NULL
  explicit Value(double number) : v_(number) {}
  explicit Value(std::string text) : v_(std::move(text)) {}

  bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(v_); }
  bool IsNumber() const noexcept { return std::holds_alternative<double>(v_); }
  bool IsText() const noexcept { return std::holds_alternative<std::string>(v_); }
  double Number() const { return std::get<double>(v_); }
  const std::string& Text() const { return std::get<std::string>(v_); }

  // How the value reads in an error message.
  std::string Describe() const;

 private:
  std::variant<std::monostate, double, std::string> v_;
};

// The platform's conversion to a 16-bit signed integer. Whole numbers in range, as numbers or
// as decimal text (blanks around it allowed), convert unchanged; a fraction rounds to the
// nearest integer, ties to even. NULL raises "Invalid use of Null", a text that is not a number
// "Type mismatch", a value outside -32768..32767 "Overflow"; each description names the value.
std::int16_t ToInteger16(const Value& value);

}  // namespace rt
