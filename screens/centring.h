#pragma once

#include <cstdint>
#include <functional>

namespace screens {

// The horizontal position that centres a text of text_width on the printable width, which
// read_printable_width reads after the text was measured. D = W - TW in double precision,
// rounded to nearest with ties to even into 32 bits, then halved toward zero; nothing clamps
// it. An invalid operation, division by zero or overflow flagged since just before W was read,
// or a D outside 32 bits, raises the floating-point run-time error.
std::int32_t CentredPosition(float text_width, const std::function<float()>& read_printable_width);

}  // namespace screens
