#pragma once

// Private to the runtime: what a Picture holds.

#include <QImage>

#include "runtime/picture.h"

namespace rt {

struct Picture::Image {
  QImage image;
};

}  // namespace rt
