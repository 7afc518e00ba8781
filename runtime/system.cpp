/*
 * Suspends only the calling thread, for at least the given number of milliseconds.
 */
#include "runtime/system.h"

#include <chrono>
#include <thread>

namespace rt {

void Sleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace rt
