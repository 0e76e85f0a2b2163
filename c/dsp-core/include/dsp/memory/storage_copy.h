#pragma once
// Exact copies of borrowed lists and texts into storage a program owns, and the measure
// of that storage as a StorageSize: an owned list holds exactly its element count (an
// empty one owns no allocation), so the measure equals the memory really held.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/invariant.h"
#include "dsp/memory/resources.h"

namespace dsp {

// Converted copy of `source`, shrunk to its exact length. The first failing conversion
// (a `std::expected<Out, std::uint8_t>`) stops the copy, releases the partial copy and
// returns its one-byte code unchanged. Allocates. [worker]
template <class Out, class In, class Convert>
std::expected<std::vector<Out>, std::uint8_t> copy_list(std::span<const In> source,
                                                        Convert convert) {
  std::vector<Out> out;
  out.reserve(source.size());
  for (const In& element : source) {
    std::expected<Out, std::uint8_t> converted = convert(element);
    if (!converted) return std::unexpected(converted.error());
    out.push_back(std::move(*converted));
  }
  if (out.empty()) {
    std::vector<Out>().swap(out);
  } else {
    out.shrink_to_fit();
  }
  return out;
}

// An owned copy of exactly the text's bytes; bytes that are not valid UTF-8 are a broken
// invariant. [worker]
std::string copy_text(std::string_view text);
inline std::string copy_str(std::string_view text) { return copy_text(text); }

// The first n elements of `source` in a list of capacity exactly n (no allocation for
// n = 0), so that its heap cost is the planned list size. An n beyond the source is a
// broken invariant. Allocates. [worker]
template <class T>
std::vector<T> copy_exact(std::span<const T> source, std::size_t n) {
  if (n > source.size()) invariant_failure("exact copy index out of bounds");
  std::vector<T> out;
  if (n == 0) return out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(source[i]);
  return out;
}

// One list: count x element size bytes and one allocation when not empty; an overflow is
// CapacityOverflow.
std::expected<StorageSize, StorageLayoutError> list_size(std::uint64_t count,
                                                         std::uint64_t element_size) noexcept;
// A text: its bytes and one allocation when not empty.
StorageSize text_size(std::string_view text) noexcept;
// `total` plus `part`, each counter checked.
std::expected<StorageSize, StorageLayoutError> add_sizes(StorageSize total,
                                                         StorageSize part) noexcept;
// An optional part adds nothing when absent.
std::expected<StorageSize, StorageLayoutError> add_optional(
    StorageSize total, const std::optional<StorageSize>& part) noexcept;

// A list of records that each own a list: the outer list's own size, then every inner
// list's. `inner_count(record)` gives a record's inner element count.
template <class Record, class InnerCount>
std::expected<StorageSize, StorageLayoutError> nested_list_size(std::span<const Record> records,
                                                                std::uint64_t record_size,
                                                                std::uint64_t inner_element_size,
                                                                InnerCount inner_count) noexcept {
  std::expected<StorageSize, StorageLayoutError> total = list_size(records.size(), record_size);
  for (const Record& record : records) {
    if (!total) return total;
    const std::expected<StorageSize, StorageLayoutError> inner =
        list_size(inner_count(record), inner_element_size);
    if (!inner) return inner;
    total = add_sizes(*total, *inner);
  }
  return total;
}

}  // namespace dsp
