#pragma once
// The rasterizer's one way to stop on a broken invariant or a caller's violated size
// precondition: the message goes to standard error, then the process aborts. Input that
// merely cannot produce pixels never comes here; it is skipped silently.

#include <string_view>

namespace raster {

// [any thread]
[[noreturn]] void panic(std::string_view message);

}  // namespace raster
