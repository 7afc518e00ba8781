#pragma once

#include <memory>
#include <string_view>

namespace rt {

// A decoded picture carried inside the program (a resource path such as ":/pictures/form1.jpg").
class Picture {
 public:
  // Raises "Invalid picture" naming the path when the resource is missing or undecodable.
  static Picture FromResource(std::string_view resource_path);

  int Width() const noexcept;
  int Height() const noexcept;

  struct Image;  // the decoded pixels, for the forms runtime and the printer
  const Image& Pixels() const noexcept { return *image_; }

 private:
  explicit Picture(std::shared_ptr<const Image> image) : image_(std::move(image)) {}
  std::shared_ptr<const Image> image_;
};

}  // namespace rt
