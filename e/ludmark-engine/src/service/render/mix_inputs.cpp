/*
 * Turns mix entries into stems for the mixdown and, when asked, reorders inputs so that entries of
 * one track sit together. Both functions return the first error they meet, so a caller gets a full
 * list or none. At the check stage, grouping also mixes each track on its own and keeps nothing of
 * that but success or failure.
 */
#include "ludmark/service/render/mix_inputs.h"

#include <map>
#include <utility>

#include "ludmark/service/mixdown_selection.h"
#include "ludmark/service/render/window.h"

namespace ludmark {

namespace {

// Ascending order of the id's sixteen bytes, first byte most significant.
struct TrackOrder {
  bool operator()(const TrackId& a, const TrackId& b) const noexcept {
    return std::pair(a.uuid.high, a.uuid.low) < std::pair(b.uuid.high, b.uuid.low);
  }
};

}  // namespace

std::expected<std::vector<mix::MixdownStem>, EngineError> mixdown_stems(
    const std::vector<MixEntry>& entries) {
  std::vector<mix::MixdownStem> stems;
  stems.reserve(entries.size());
  for (const MixEntry& entry : entries) {
    auto offset = check_mix_position(entry.start);
    if (!offset) return std::unexpected(std::move(offset.error()));
    // entry.audio must be set, because it is dereferenced here without a test.
    stems.push_back({*entry.audio, *offset, entry.mix});
  }
  return stems;
}

std::expected<std::vector<MixEntry>, EngineError> group_mix_inputs(
    const std::vector<MixInput>& inputs, const MixGrouping& grouping,
    const pcm::CancelToken& token) {
  std::vector<MixEntry> out;
  out.reserve(inputs.size());
  // Without grouping the input order stands, and grouping.start is not checked.
  if (!grouping.by_track || grouping.stage == 0 || inputs.empty()) {
    for (const MixInput& input : inputs) out.push_back(input.entry);
    return out;
  }
  std::map<TrackId, std::vector<const MixEntry*>, TrackOrder> tracks;
  // Entries keep their input order within a track: inputs on tracks B, A, B come out as A, B, B.
  // The stored pointers refer into inputs, which outlives the map.
  for (const MixInput& input : inputs) tracks[input.track].push_back(&input.entry);
  if (auto start = check_mix_position(grouping.start); !start)
    return std::unexpected(std::move(start.error()));
  for (const auto& [track, entries] : tracks) {
    // Cancellation is polled once per track, before any mixing for it.
    if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
    if (grouping.stage == kMixTrackCheckStage) {
      std::vector<MixEntry> own;
      own.reserve(entries.size());
      for (const MixEntry* entry : entries) own.push_back(*entry);
      auto stems = mixdown_stems(own);
      if (!stems) return std::unexpected(std::move(stems.error()));
      const MixSelectionParams params{grouping.start, grouping.end, grouping.sample_rate,
                                      std::nullopt, grouping.memory_budget};
      // Only whether the track mixes matters here; the full mix follows.
      if (auto mixed = render_mixdown_selection(params, *stems, token); !mixed)
        return std::unexpected(std::move(mixed.error()));
    }
    for (const MixEntry* entry : entries) out.push_back(*entry);
  }
  return out;
}

}  // namespace ludmark
