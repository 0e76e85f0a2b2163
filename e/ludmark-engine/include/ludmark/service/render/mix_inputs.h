#pragma once
// The pieces a project mix collects (lead windows and harmony voices, each
// tagged with its track) turned into the mixdown's entries: in production
// order, or track by track in ascending track-id order, optionally test-mixing
// every track on its own first so that a track whose pieces cannot be mixed
// ends the render before the full mix is attempted. [worker]

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/domain/identifiers.h"
#include "mix/mixdown.h"
#include "mix/stem_mix.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace ludmark {

// One rendered piece at its project position, with its fader gain and pan.
struct MixEntry {
  std::shared_ptr<const pcm::AudioBuffer> audio;
  std::uint64_t start = 0;  // project frame of the piece's first frame
  mix::StemMix mix;
};

struct MixInput {
  MixEntry entry;
  TrackId track;
};

// The stage word that test-mixes every track's pieces over the render range.
inline constexpr std::uint64_t kMixTrackCheckStage = 2;

struct MixGrouping {
  bool by_track = false;
  std::uint32_t sample_rate = 0;
  std::uint64_t start = 0;  // render range [start, end) on the project clock
  std::uint64_t end = 0;
  std::uint64_t memory_budget = 0;
  std::uint64_t stage = 0;
};

// Off (or stage 0, or no inputs): the entries in input order. On: the tracks in
// ascending id byte order, each with its entries in input order; InvalidInput
// "mix position exceeds its signed frame range" when the range starts at 2^63
// or later; Cancelled when the token is set before a track; with the check
// stage, a track the mixdown refuses is Mix. Nothing is returned on failure.
std::expected<std::vector<MixEntry>, EngineError> group_mix_inputs(
    const std::vector<MixInput>& inputs, const MixGrouping& grouping,
    const pcm::CancelToken& token);

// The entries as the mixdown's stems, borrowing their audio; a piece placed at
// 2^63 or later is InvalidInput "mix position exceeds its signed frame range".
std::expected<std::vector<mix::MixdownStem>, EngineError> mixdown_stems(
    const std::vector<MixEntry>& entries);

}  // namespace ludmark
