/*
 * Keeps editor state in the context's memory between frames: starred sounds, split sizes, latched
 * flags, the host's language, response curves and meter history. Values are read back with the
 * type they were written with, and numbers from outside are range-checked before use. The
 * functions that report a change compare with what is stored first, so an unchanged value causes
 * no write.
 */
#include "nattle/views/memory_keys.h"

#include <algorithm>
#include <cmath>

#include "fx/mixbus/tone_stage.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/state/kit_memory.h"
#include "ui/context.h"
#include "ui/response.h"

namespace nattle::views {
namespace {

constexpr double kCurveLowHz = 48.0;
constexpr double kCurveRatio = 320.0;  // 48 Hz x 320 = 15360 Hz
constexpr float kCurveScale = 0.25f;
constexpr int kHighestLanguageCode = 9;

// The stored curve and the rate it was computed at.
struct ResponseCurveEntry {
  std::uint32_t sample_rate = 0;
  std::array<float, kResponsePoints> values{};
};

// The history and the analysis counter it was last advanced to.
struct MeterHistoryEntry {
  std::uint64_t counter = 0;
  MeterHistory values{};
};

}  // namespace

// Returns a cleaned set: values out of range are dropped, and sorting comes before unique, which
// removes just neighbouring duplicates. A stored 7, 2, 7 comes back as 2, 7.
std::vector<std::uint64_t> starred_factory_sounds(ui::Context& ctx) {
  auto stars = ostrel::state::read_or<std::vector<std::uint64_t>>(ctx, ui::Id::from(keys::kStars));
  std::erase_if(stars, [](std::uint64_t v) { return v >= fx::mixbus::kFactoryCount; });
  std::ranges::sort(stars);
  stars.erase(std::unique(stars.begin(), stars.end()), stars.end());
  return stars;
}

// Widens the bytes because both readers ask for a vector of 64-bit values. Order and duplicates
// are stored as given.
void store_starred_factory_sounds(ui::Context& ctx, std::span<const std::uint8_t> sounds) {
  ostrel::state::write(ctx, ui::Id::from(keys::kStars),
                       std::vector<std::uint64_t>(sounds.begin(), sounds.end()));
}

// Differs from starred_factory_sounds by keeping the stored order and duplicates, and by telling
// nothing stored (no value) from an empty list.
std::optional<std::vector<std::uint8_t>> starred_factory_sounds_in_order(ui::Context& ctx) {
  const auto stars =
      ostrel::state::read<std::vector<std::uint64_t>>(ctx, ui::Id::from(keys::kStars));
  if (!stars) return std::nullopt;
  std::vector<std::uint8_t> sounds;
  // The range test must precede the cast, which would turn 258 into 2.
  for (const std::uint64_t v : *stars)
    if (v < fx::mixbus::kFactoryCount) sounds.push_back(static_cast<std::uint8_t>(v));
  return sounds;
}

// Reports a change just when an earlier hash existed, so the first call stores and returns false.
// The sequence 5, 5, 9, 9 gives false, false, true, false.
bool memory_hash_changed(ui::Context& ctx, ui::Id id, std::uint64_t hash) {
  const std::optional<std::uint64_t> stored = ostrel::state::read<std::uint64_t>(ctx, id);
  if (stored == hash) return false;
  ostrel::state::write<std::uint64_t>(ctx, id, hash);
  return stored.has_value();
}

void memory_store_size(ui::Context& ctx, ui::Id split, float size, float initial,
                       bool reset_to_default) {
  const ui::Id key = split.with(keys::kSize);
  // Removing the entry when a reset lands exactly on the initial size leaves no stored override
  // behind.
  if (reset_to_default && size == initial)
    ostrel::state::remove<float>(ctx, key);
  else
    ostrel::state::write<float>(ctx, key, size);
}

// A true flag sticks until a new drag starts with the flag false. Writing before reading lets this
// call's change show in its own result.
bool memory_latch_flag(ui::Context& ctx, ui::Id id, const ui::Response& response, bool flag) {
  if (response.drag_started || flag) ostrel::state::write<bool>(ctx, id, flag);
  return ostrel::state::read_or<bool>(ctx, id, false);
}

void set_host_language(ui::Context& ctx, int code) {
  // Codes outside 1 to 9 are stored as 0. That still counts as a stored value, so host_language
  // returns it and does not go on to the kit.
  const int stored = code >= 1 && code <= kHighestLanguageCode ? code : 0;
  ostrel::state::write<base::Language>(ctx, ui::Id::from(keys::kHostLanguage),
                                       base::Language(static_cast<base::Language::Value>(stored)));
}

std::optional<base::Language> host_language(ui::Context& ctx) {
  if (auto own = ostrel::state::read<base::Language>(ctx, ui::Id::from(keys::kHostLanguage)))
    return own;
  // The kit's frame-surface host (the editor embedded in the standalone program) keeps
  // the program's language under the kit's own key, by the same codes.
  const std::uint32_t code = ostrel::host_language(ctx);
  // Tested before the range check, which would otherwise fold the none marker into code 0 if it
  // lies above 9.
  if (code == base::Language::kNoneByte) return std::nullopt;
  const int kit =
      code <= static_cast<std::uint32_t>(kHighestLanguageCode) ? static_cast<int>(code) : 0;
  return base::Language(static_cast<base::Language::Value>(kit));
}

bool apply_host_language(ui::Context& ctx) {
  const std::optional<base::Language> host = host_language(ctx);
  if (!host || *host == ostrel::active_language(ctx)) return false;
  ostrel::store_language(ctx, *host);
  return true;
}

// The rate is the sole thing compared, so a row id must stand for one unchanging patch; a
// different patch under the same row would get the stored curve.
std::array<float, kResponsePoints> response_curve_cached(ui::Context& ctx, ui::Id row,
                                                         std::uint32_t sample_rate,
                                                         const fx::mixbus::Patch& patch) {
  const ui::Id key = row.with(keys::kResponse);
  if (auto cached = ostrel::state::read<ResponseCurveEntry>(ctx, key);
      cached && cached->sample_rate == sample_rate)
    return cached->values;
  ResponseCurveEntry entry;
  entry.sample_rate = sample_rate;
  // Fills the array with logarithmically spaced frequencies, which tone_response_db then replaces
  // with decibels. The scaling afterwards turns 12 dB into 3.
  for (std::size_t k = 0; k < kResponsePoints; ++k)
    entry.values[k] = static_cast<float>(
        kCurveLowHz * std::pow(kCurveRatio, static_cast<double>(k) / (kResponsePoints - 1)));
  fx::mixbus::tone_response_db(patch, static_cast<float>(sample_rate), entry.values);
  for (float& v : entry.values) v *= kCurveScale;
  ostrel::state::write<ResponseCurveEntry>(ctx, key, entry);
  return entry.values;
}

// Advances the history once per new counter value, so repeated calls with the same counter return
// it unchanged.
MeterHistory meter_history_update(ui::Context& ctx, ui::Id id, std::uint64_t counter,
                                  std::uint32_t hop, const MeterHistoryAdvance& advance) {
  MeterHistoryEntry& entry = ctx.memory().get_or_insert<MeterHistoryEntry>(id, {});
  // A counter of zero or one that ran backwards means a restart. Clearing the entry also keeps the
  // unsigned subtraction below from wrapping.
  if (counter == 0 || counter < entry.counter) entry = MeterHistoryEntry{};
  if (counter != entry.counter) {
    // Elapsed time in hops, possibly fractional: from 1000 to 1960 with a hop of 480 gives 2.0. A
    // hop of 0 counts as 1.
    const float step = static_cast<float>(counter - entry.counter) /
                       static_cast<float>(std::max<std::uint32_t>(hop, 1));
    if (advance) advance(entry.values, step);
    entry.counter = counter;
  }
  return entry.values;
}

}  // namespace nattle::views
