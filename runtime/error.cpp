/*
 * Fills the run-time error's number and text, handing the description to the standard exception
 * base as well.
 */
#include "runtime/error.h"

#include <utility>

namespace rt {

// The base copies description before the member takes it by move, since bases are initialised
// first.
RuntimeError::RuntimeError(long number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

}  // namespace rt
