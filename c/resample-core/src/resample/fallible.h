#pragma once
// Zero-filled sample vectors whose allocation failure is reported, not thrown.

#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace resample::detail {

inline std::optional<std::vector<float>> zeroed_samples(std::size_t count) {
  try {
    return std::vector<float>(count, 0.0f);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

}  // namespace resample::detail
