#pragma once
// Field readers shared by the library's JSON records.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace pitch::records {

// A required rate that is an unsigned 32-bit integer other than 0 (else "invalid
// value: …, expected a nonzero u32").
inline std::expected<std::uint32_t, base::json::JsonError> read_nonzero_rate(
    const base::json::RecordReader& reader, std::string_view field) {
  auto v = reader.required(field);
  if (!v) return std::unexpected(std::move(v.error()));
  auto rate = base::json::read<std::uint32_t>(v->get());
  if (!rate) return std::unexpected(std::move(rate.error()));
  if (*rate == 0) return std::unexpected(base::json::invalid_value(v->get(), "a nonzero u32"));
  return *rate;
}

// A required array field, each element read by `read_one`.
template <class T, class Read>
std::expected<std::vector<T>, base::json::JsonError> read_field_list(
    const base::json::RecordReader& reader, std::string_view field, Read read_one) {
  auto v = reader.required(field);
  if (!v) return std::unexpected(std::move(v.error()));
  return base::json::read_list<T>(v->get(), read_one);
}

}  // namespace pitch::records
