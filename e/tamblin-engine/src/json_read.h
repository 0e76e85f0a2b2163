#pragma once
// The engine's name for the JSON layer's read-or-return step, and the project's
// reading of 32-bit float and path fields.

#include <cmath>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

#define TAMBLIN_READ(target, expr) BASE_JSON_READ(target, expr)

namespace tamblin {

// A float field of a project or its records. A number beyond the float range
// reads as infinite instead of failing, as the layer's own f32 reader would: the
// session's normalisation drops or replaces every non-finite value, so such a
// project still opens and a save of it reads back the same.
inline std::expected<float, base::json::JsonError> read_project_f32(const base::json::Value& v) {
  if (!v.is_number()) return base::json::read<float>(v);  // its type message
  const double d = v.as_double();
  if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? INFINITY : -INFINITY;
  if (std::fabs(d) > std::numeric_limits<float>::max())
    return d > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

// Such a field; absent or null gives `fallback`.
inline std::expected<float, base::json::JsonError> project_f32_or(const base::json::RecordReader& r,
                                                                  std::string_view field,
                                                                  float fallback) {
  const base::json::Value* v = r.find(field);
  if (v == nullptr || v->is_null()) return fallback;
  return read_project_f32(*v);
}

// Such a field; absent or null gives nothing.
inline std::expected<std::optional<float>, base::json::JsonError> optional_project_f32(
    const base::json::RecordReader& r, std::string_view field) {
  const base::json::Value* v = r.find(field);
  if (v == nullptr || v->is_null()) return std::optional<float>{};
  auto f = read_project_f32(*v);
  if (!f) return std::unexpected(std::move(f.error()));
  return std::optional<float>(*f);
}

// A path field (no NUL in it); absent or null gives nothing.
inline std::expected<std::optional<std::string>, base::json::JsonError> optional_path(
    const base::json::RecordReader& r, std::string_view field) {
  const base::json::Value* v = r.find(field);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  auto path = base::json::read_path(*v);
  if (!path) return std::unexpected(std::move(path.error()));
  return std::optional<std::string>(std::move(*path));
}

}  // namespace tamblin
