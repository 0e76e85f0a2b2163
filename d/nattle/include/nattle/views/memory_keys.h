#pragma once
// The editor's entries in the toolkit's typed memory: the one list of its ids and the
// access operations that carry a rule of their own (favourites, change of a hash,
// split sizes, gesture latches, the host's language, the response-curve cache).
// Nothing here is ever persisted; every entry lives as long as the GUI context.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "fx/mixbus/patch.h"
#include "ui/id.h"

namespace ui {
class Context;
struct Response;
}  // namespace ui

namespace nattle::views {

namespace keys {
// Root ids, formed from the text alone.
inline constexpr std::string_view kStars = "ntl.stars";
inline constexpr std::string_view kVoiceStars = "ntl.voicestars";
inline constexpr std::string_view kHostLanguage = "orvath-host-language";
// The editor's views and splits.
inline constexpr std::string_view kMeters = "ntl.meters";
inline constexpr std::string_view kDetail = "ntl.detail";
inline constexpr std::string_view kLibrary = "ntl.library";
inline constexpr std::string_view kTransport = "ntl.transport";
// Derived from the owning widget's id.
inline constexpr std::string_view kResponse = "ntl.response";
inline constexpr std::string_view kParameterFace = "ntl.parameter.face";
inline constexpr std::string_view kColourTrace = "colour.trace";
inline constexpr std::string_view kLiveSuggestions = "live.suggestions";
inline constexpr std::string_view kFilter = "filter";
inline constexpr std::string_view kSize = "size";
inline constexpr std::string_view kNativeEditorId = "native-editor-id";
inline constexpr std::string_view kScrubGrip = "scrub.grip";
inline constexpr std::string_view kScrubRelative = "scrub.relative";
}  // namespace keys

// Points of a library row's response curve.
inline constexpr std::size_t kResponsePoints = 23;

// The favourite factory sounds as stored: below 72, ascending, each once.
std::vector<std::uint64_t> starred_factory_sounds(ui::Context& ctx);
// The library's starred factory sounds, stored whole in starring order under "ntl.stars"
// each time one is starred or unstarred.
void store_starred_factory_sounds(ui::Context& ctx, std::span<const std::uint8_t> sounds);
// The starred factory sounds in the order stored, those of 72 and above dropped; none
// when nothing was ever stored.
std::optional<std::vector<std::uint8_t>> starred_factory_sounds_in_order(ui::Context& ctx);

// True only when a different hash was stored under `id` before; stores any new hash.
bool memory_hash_changed(ui::Context& ctx, ui::Id id, std::uint64_t hash);

// Keeps a split's size under split / "size": removed when `reset_to_default` and the
// size equals the initial one exactly, else stored.
void memory_store_size(ui::Context& ctx, ui::Id split, float size, float initial,
                       bool reset_to_default);

// The latch of a gesture mode: at a drag start the flag is stored as given, later
// only a true flag is stored; answers the stored flag (false when absent).
bool memory_latch_flag(ui::Context& ctx, ui::Id id, const ui::Response& response, bool flag);

// The language a hosting program asked for: codes 1..9 as they are, any other English.
void set_host_language(ui::Context& ctx, int code);
std::optional<base::Language> host_language(ui::Context& ctx);
// Once per frame: a stored host language that differs from the active one becomes
// active (over the user's choice). True when the language was changed.
bool apply_host_language(ui::Context& ctx);

// A library row's tone response (dB x 0.25) at 23 log-spaced points 48..15360 Hz,
// cached under row / "ntl.response" and reused while the sample rate is the same.
std::array<float, kResponsePoints> response_curve_cached(ui::Context& ctx, ui::Id row,
                                                         std::uint32_t sample_rate,
                                                         const fx::mixbus::Patch& patch);

// The meters view's band history: 97 smoothed band levels of the first signal, their
// 97 decaying peaks, 97 smoothed levels of the second signal.
inline constexpr std::size_t kMeterBands = 97;
inline constexpr std::size_t kMeterHistoryValues = 3 * kMeterBands;
using MeterHistory = std::array<float, kMeterHistoryValues>;
// Advances the history by `step` analysis hops from the analysis view's snapshots.
using MeterHistoryAdvance = std::function<void(std::span<float, kMeterHistoryValues>, float step)>;

// Once per frame for the meters view `id`: a counter of 0 or below the stored one
// (the analysis restarted) clears the history; a new counter advances it by
// (counter - stored) / max(hop, 1) steps. Answers a copy.
MeterHistory meter_history_update(ui::Context& ctx, ui::Id id, std::uint64_t counter,
                                  std::uint32_t hop, const MeterHistoryAdvance& advance);

}  // namespace nattle::views
