/*
 * Copies text with a UTF-8 check, and computes and adds up storage sizes in bytes and allocations,
 * reporting overflow as an error.
 */
#include "dsp/memory/storage_copy.h"

#include "base/utf8.h"
#include "dsp/invariant.h"

namespace dsp {

std::string copy_text(std::string_view text) {
  std::string out(text);
  if (!base::is_valid_utf8(out)) invariant_failure("copying a borrowed str preserves UTF-8");
  return out;
}

std::expected<StorageSize, StorageLayoutError> list_size(std::uint64_t count,
                                                         std::uint64_t element_size) noexcept {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, element_size, &bytes))
    return std::unexpected(StorageLayoutError::CapacityOverflow);
  // An empty list needs no allocation; three elements of 8 bytes need 24 bytes in one.
  return StorageSize{bytes, count == 0 ? 0u : 1u};
}

StorageSize text_size(std::string_view text) noexcept {
  return {text.size(), text.empty() ? 0u : 1u};
}

std::expected<StorageSize, StorageLayoutError> add_sizes(StorageSize total,
                                                         StorageSize part) noexcept {
  StorageSize sum;
  // An overflow in either count rejects the whole sum, so no partly added size is returned.
  if (__builtin_add_overflow(total.bytes, part.bytes, &sum.bytes) ||
      __builtin_add_overflow(total.allocations, part.allocations, &sum.allocations)) {
    return std::unexpected(StorageLayoutError::CapacityOverflow);
  }
  return sum;
}

std::expected<StorageSize, StorageLayoutError> add_optional(
    StorageSize total, const std::optional<StorageSize>& part) noexcept {
  // An absent part adds neither bytes nor allocations, so it can't overflow.
  if (!part) return total;
  return add_sizes(total, *part);
}

}  // namespace dsp
