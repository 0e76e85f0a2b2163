#include "ui/id.h"

#include "base/fnv1a.h"
#include "base/splitmix64.h"

namespace ui {
namespace {

constexpr std::uint64_t kFnvOffset = base::kFnv1a64OffsetBasis;

std::uint64_t fnv(std::uint64_t h, std::string_view text) {
  return base::fnv1a64(text, h);
}

// The word's eight bytes, lowest first.
std::uint64_t fnv_word(std::uint64_t h, std::uint64_t w) {
  for (int i = 0; i < 8; ++i) h = base::fnv1a64_byte(h, static_cast<std::uint8_t>(w >> (8 * i)));
  return h;
}

// A final avalanche so that ids are well spread in hash tables; 0 is kept for "none".
std::uint64_t finish(std::uint64_t h) {
  h = base::splitmix64_mix(h);
  return h == 0 ? 1 : h;
}

}  // namespace

// The tags (0x01, 0x02, 0x03) keep the three derivations apart: with("a", 0) is never
// with("a") and a text is never confused with a (parent, text) pair.
Id Id::from(std::string_view text) {
  return Id(finish(fnv(fnv_word(kFnvOffset, 1), text)));
}

Id Id::with(std::string_view text) const {
  std::uint64_t h = fnv_word(fnv_word(kFnvOffset, 2), value_);
  return Id(finish(fnv(h, text)));
}

Id Id::with(std::string_view text, std::uint64_t index) const {
  std::uint64_t h = fnv_word(fnv_word(kFnvOffset, 3), value_);
  h = fnv_word(fnv(h, text), index);
  return Id(finish(h));
}

Id Id::with_index(std::uint64_t index) const {
  return Id(finish(fnv_word(fnv_word(fnv_word(kFnvOffset, 4), value_), index)));
}

}  // namespace ui
