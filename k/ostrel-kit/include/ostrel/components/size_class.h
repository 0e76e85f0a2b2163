#pragma once
// The height and text size of the size byte that the kit's fields share (toggles, text
// and search fields, the select) and that product fields built on them follow.
//
// [any thread] Pure.

#include <cstdint>

namespace ostrel {

// Points.
struct SizeClassMetrics {
  float height;
  float text_size;
};

// 0 Standard (24 and 12; 28 and 13 under a comfortable theme), 1 Small (24 and 12),
// 2 Medium (28 and 13), 3 Large (34 and 13.5); any other byte reads as Standard.
inline SizeClassMetrics size_class_metrics(std::uint8_t size, bool comfortable) {
  switch (size) {
    case 1:
      return {24.0f, 12.0f};
    case 2:
      return {28.0f, 13.0f};
    case 3:
      return {34.0f, 13.5f};
    default:
      return comfortable ? SizeClassMetrics{28.0f, 13.0f} : SizeClassMetrics{24.0f, 12.0f};
  }
}

}  // namespace ostrel
