/*
 * Decodes a picture from a resource path once and shares the immutable pixels among copies of the
 * Picture.
 */
#include "runtime/picture.h"

#include <QString>
#include <string>

#include "runtime/error.h"
#include "runtime/picture_image.h"

namespace rt {

Picture Picture::FromResource(std::string_view resource_path) {
  QImage image(QString::fromUtf8(resource_path.data(), static_cast<qsizetype>(resource_path.size())));
  // QImage reports a missing or undecodable file only as a null image, so this check turns both
  // into the run-time error.
  if (image.isNull()) {
    throw RuntimeError(err::kInvalidPicture,
                       "Invalid picture: " + std::string(resource_path) + " cannot be decoded");
  }
  return Picture(std::make_shared<const Image>(Image{std::move(image)}));
}

int Picture::Width() const noexcept { return image_->image.width(); }
int Picture::Height() const noexcept { return image_->image.height(); }

}  // namespace rt
