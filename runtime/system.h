#pragma once

namespace rt {

// Blocks the calling thread; events that arrive meanwhile wait.
void Sleep(unsigned milliseconds);

}  // namespace rt
