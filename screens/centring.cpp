#include "screens/centring.h"

#include <cfenv>
#include <cmath>
#include <string>

#include "runtime/error.h"

namespace screens {

namespace {
constexpr int kTrappedFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

[[noreturn]] void RaiseFloatingPointError(double difference) {
  throw rt::RuntimeError(rt::err::kOverflow,
                         "Overflow: floating-point error in centring a line (difference " +
                             std::to_string(difference) + " twips)");
}
}  // namespace

std::int32_t CentredPosition(float text_width, const std::function<float()>& read_printable_width) {
  std::feclearexcept(kTrappedFlags);
  const float printable_width = read_printable_width();
  const double difference =
      static_cast<double>(printable_width) - static_cast<double>(text_width);
  if (std::fetestexcept(kTrappedFlags) != 0) RaiseFloatingPointError(difference);
  // Ties to even: the default rounding mode, which nothing in the program changes.
  const double rounded = std::nearbyint(difference);
  // Written so that NaN and the infinities fail it too.
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) RaiseFloatingPointError(difference);
  return static_cast<std::int32_t>(rounded) / 2;
}

}  // namespace screens
