#pragma once

#include <stdexcept>
#include <string>

namespace rt {

// The run-time error of the platform: a number and a description. Handlers never catch it;
// the forms runtime's dispatch reports it and ends the program.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(long number, std::string description);

  long Number() const noexcept { return number_; }
  const std::string& Description() const noexcept { return description_; }

 private:
  long number_;
  std::string description_;
};

// Error numbers, in the tradition of the platform the kiosk replaces.
namespace err {
inline constexpr long kOverflow = 6;
inline constexpr long kOutOfMemory = 7;
inline constexpr long kDivisionByZero = 11;
inline constexpr long kObjectNotSet = 91;
inline constexpr long kTypeMismatch = 13;
inline constexpr long kInvalidUseOfNull = 94;
inline constexpr long kInvalidPicture = 481;
inline constexpr long kPrinterError = 482;
inline constexpr long kItemNotFound = 3265;
inline constexpr long kObjectClosed = 3704;
inline constexpr long kDataProviderError = -2147467259;  // E_FAIL, as data providers report it
}  // namespace err

}  // namespace rt
