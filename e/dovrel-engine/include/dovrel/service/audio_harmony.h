#pragma once
// Chords and key of a mix found from its sound: feature frames for the key,
// the spectral chord decoder and, when the chord model is installed, its
// posteriors run in ten-second chunks. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dovrel/domain/project.h"
#include "pcm/cancel_token.h"
#include "spectrum/feature_frames.h"
#include "tonality/btc_models.h"
#include "tonality/chord_analysis.h"
#include "tonality/key_estimation.h"
#include "tonality/posterior.h"

namespace dovrel {

inline constexpr std::string_view kMixKeySource = "dovrel-mix";

struct HarmonyResult {
  std::vector<Chord> chords;  // time order, not overlapping
  std::optional<TonalKey> key;
};

// Where the chord model comes from; the defaults are the resource roots and the
// identities this build pins.
struct ChordModelSource {
  std::vector<std::filesystem::path> roots;
  tonality::BtcModelIdentities identities = tonality::shipped_btc_model_identities();
  static ChordModelSource installed();
};

// The key of feature frames (4096 / 512 at `duration` seconds): 4 s windows
// every 2 s, weaker segments keyless, else the mean chroma of frames whose RMS
// is at least 0.005.
tonality::KeyAnalysis analyze_frame_key(std::span<const spectrum::FeatureFrame> frames,
                                        float duration);

// The model's frames over the signal, chunk k (10 s of samples) shifted by
// k x 10 s; the cancel is checked before every chunk.
std::expected<std::vector<tonality::PosteriorFrame>, std::string> chunked_posteriors(
    const tonality::BtcModelPair& models, std::span<const float> mono, std::uint32_t rate,
    const pcm::CancelToken& cancel);

// Chord spans on the project clock: cut at `end_tick`, empty and no-chord spans
// dropped, equal neighbours joined.
std::vector<Chord> chords_on_clock(std::span<const tonality::ChordEvent> events,
                                   const Project& project);

std::expected<HarmonyResult, std::string> detect_harmony(std::span<const float> mono,
                                                         std::uint32_t rate,
                                                         const Project& project,
                                                         const pcm::CancelToken& cancel,
                                                         const ChordModelSource& source =
                                                             ChordModelSource::installed());

}  // namespace dovrel
