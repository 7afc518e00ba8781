#pragma once

#include <memory>

namespace rt {

// A program-wide name that holds one instance, created on its first use and kept to the end.
template <class T>
class Slot {
 public:
  T* operator->() { return &Instance(); }
  T& operator*() { return Instance(); }
  bool Exists() const noexcept { return instance_ != nullptr; }

  // Shared form of the instance, for callers that keep a reference of their own.
  std::shared_ptr<T> Shared() {
    Instance();
    return instance_;
  }

 private:
  T& Instance() {
    if (!instance_) instance_ = std::make_shared<T>();
    return *instance_;
  }

  std::shared_ptr<T> instance_;
};

}  // namespace rt
