/*
 * Supports lists and number fields that are redrawn every frame. A filter is reduced to a hash
 * kept in the UI memory, and a changed hash sends the list back to the top; the other routines
 * compute from their arguments alone.
 */
#include "views/page/lists.h"

#include <array>
#include <charconv>

#include "base/fnv1a.h"
#include "nattle/views/memory_keys.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

// Feeds the lowest byte first whatever the machine's byte order: 0x0102 goes in as 02, 01 and six
// zeros.
std::uint64_t hash_bytes_of(std::uint64_t value, std::uint64_t hash) {
  for (int i = 0; i < 8; ++i)
    hash = base::fnv1a64_byte(hash, static_cast<std::uint8_t>(value >> (8 * i)));
  return hash;
}

}  // namespace

std::uint64_t list_key_hash(const ListKey& key) noexcept {
  std::uint64_t hash = hash_bytes_of(key.value, base::kFnv1a64OffsetBasis);
  hash = base::fnv1a64_byte(hash, key.kind);
  // The text goes last, after nine bytes of fixed length, so it needs no separator.
  return base::fnv1a64(key.text, hash);
}

bool list_key_changed(ui::Context& ctx, ui::Id list, const ListKey& key) {
  return memory_hash_changed(ctx, list.with(keys::kFilter), list_key_hash(key));
}

float filtered_list_scroll(ui::Ui& ui, std::string_view list_salt, const ListKey& key,
                           const std::function<void(ui::Ui&)>& rows) {
  const bool changed = list_key_changed(ui.ctx(), ui.make_id(list_salt), key);
  ui::ScrollArea area = ui::ScrollArea::vertical();
  area.id_salt(list_salt).auto_shrink(false);
  // Set only on a change; forcing it every frame would make the list impossible to scroll.
  if (changed) area.scroll_offset({0.0f, 0.0f});
  return area.show(ui, rows).offset.y;
}

std::string number_field_text(const ui::Context& ctx, const NumberFieldText& field) {
  if (ctx.has_focus(field.field)) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice.
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), field.value);
    return ostrel::localize_decimal_separator(field.language,
                                              std::string(digits.data(), written.ptr));
  }
  if (field.fixed) return *field.fixed;
  return ostrel::localize_decimal_separator(
      field.language, field.format ? field.format(field.value) : std::string());
}

std::vector<AgedSnapshot> live_trail_snapshots(const std::deque<SpectrumSnapshot>& history,
                                               std::uint64_t now, std::uint32_t window) {
  std::vector<AgedSnapshot> out;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    // A snapshot stamped after `now` (a restarted counter) is as old as can be.
    const std::uint64_t age = now >= it->counter ? now - it->counter : ~std::uint64_t{0};
    // With now 100 and window 40, counter 90 gives age 10 and 0.25, while counter 60 is skipped. A
    // window of 0 skips everything, so the division below never sees it.
    if (age >= window) continue;
    out.push_back({&*it, static_cast<float>(static_cast<double>(age) / window)});
  }
  return out;
}

}  // namespace nattle::views
