// The conversion of a field's value to the turn number: whatever the row holds, it either gives
// the nearest 16-bit integer or raises the run-time error; it never crashes or wraps.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/error.h"
#include "runtime/value.h"

namespace {

void Check(const rt::Value& value, double expected, bool expected_known) {
  try {
    const std::int16_t n = rt::ToInteger16(value);
    if (expected_known && static_cast<double>(n) != std::nearbyint(expected)) std::abort();
  } catch (const rt::RuntimeError& error) {
    const long number = error.Number();
    if (number != rt::err::kTypeMismatch && number != rt::err::kOverflow &&
        number != rt::err::kInvalidUseOfNull) {
      std::abort();
    }
    if (error.Description().empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(rt::Value(text), 0, false);
  if (size == sizeof(double)) {
    double number = 0;
    std::memcpy(&number, data, sizeof number);
    Check(rt::Value(number), number, std::isfinite(number) && std::fabs(number) < 32767.5);
  }
  return 0;
}
