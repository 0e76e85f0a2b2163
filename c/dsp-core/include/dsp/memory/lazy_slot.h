#pragma once
// A once-filled cell inside the object that owns the inputs of an expensive derived value
// (a table, a plan, a power): computed on the first read, reused for the owner's life.
// The value may itself be an "unavailable" outcome; it is cached like any other, so the
// builder never runs twice. One thread only: there is no lock.

#include <optional>
#include <utility>

#include "dsp/invariant.h"

namespace dsp {

template <typename T>
class LazySlot {
 public:
  LazySlot() = default;
  LazySlot(const LazySlot&) = delete;
  LazySlot& operator=(const LazySlot&) = delete;

  bool filled() const noexcept { return value_.has_value(); }

  // The stored value; on the first call it is built by `build()` and stored. A builder
  // that fills this same cell on its way is a broken invariant and aborts.
  template <typename Builder>
  T& get_or_fill(Builder&& build) {
    if (value_) return *value_;
    T built = std::forward<Builder>(build)();
    if (value_) invariant_failure("a lazily filled cell was filled by its own builder");
    value_.emplace(std::move(built));
    return *value_;
  }

 private:
  std::optional<T> value_;
};

}  // namespace dsp
