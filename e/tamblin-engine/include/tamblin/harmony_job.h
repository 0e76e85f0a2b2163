#pragma once
// The harmony analysis job: the song's key and chord timeline, found by the
// key tracker and the chord analysis (rescored by the chord model when one is
// installed), turned into the session's records (chord names, roots, quality
// suffixes, bass notes and scale degrees). [worker]

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "onnx/exact_runtime.h"
#include "pcm/audio_buffer.h"
#include "tamblin/chord_timeline_event.h"
#include "tamblin/job_worker.h"
#include "tamblin/key_signature.h"
#include "tonality/btc_models.h"
#include "tonality/chord_analysis.h"
#include "tonality/key_estimation.h"

namespace tamblin {

inline constexpr std::uint8_t kNoChordQuality = 21;
inline constexpr std::uint8_t kNoBass = 12;
inline constexpr std::size_t kFeatureFrameSamples = 8192;  // frame length and hop at 44.1 kHz
inline constexpr std::uint32_t kFeatureFrameRate = 44100;

// The feature frame (and hop) at a rate: 8192 samples at 44.1 kHz and the same
// duration, about 0.186 s, at every other rate, so that a copy of a song at
// another rate gives the key tracker the same frames and the same frequency
// resolution. At least one sample. [any thread]
std::size_t feature_frame_samples(std::uint32_t sample_rate) noexcept;

// "C" .. "B" for 0 .. 11; empty otherwise.
std::string_view pitch_class_name(std::uint8_t index) noexcept;
// "major", "minor", "unknown" for mode index 0, 1, 2; "unknown" otherwise.
std::string_view key_mode_name(std::uint8_t mode) noexcept;
// The recognizer's suffix of quality code 0..20 ("" for major and for 21).
std::string_view quality_suffix(std::uint8_t quality) noexcept;
// The chord speller's number of a recognizer code (2..12 are renumbered).
std::uint8_t speller_quality(std::uint8_t quality) noexcept;

struct ChordLabel {
  std::string text;
  std::vector<std::uint8_t> tones;  // semitones above the root
  std::uint8_t root = 0;
  std::uint8_t bass = kNoBass;
  std::uint8_t speller_quality = 0;
  friend bool operator==(const ChordLabel&, const ChordLabel&) = default;
};

// The chord speller: (root, speller quality number, bass) -> chord text, or nothing.
using ChordSpeller = std::function<std::optional<std::string>(
    std::uint8_t root, std::uint8_t quality, std::uint8_t bass)>;
// The engine's speller: the sharp root, the quality's suffix and "/bass" when
// the bass differs from the root.
std::optional<std::string> spell_chord(std::uint8_t root, std::uint8_t speller_quality,
                                       std::uint8_t bass);

// Nothing for code 21 (or an out-of-range root or code).
std::optional<ChordLabel> chord_label(std::uint8_t root, std::uint8_t quality, std::uint8_t bass,
                                      const ChordSpeller& speller = spell_chord);
// The spelled text, else root name + suffix (+ "/" + bass when it differs); empty
// when nothing can be named.
std::string chord_name(std::uint8_t root, std::uint8_t quality, std::uint8_t bass,
                       const ChordSpeller& speller = spell_chord);
// The scale degree of a labelled chord in the key ("6m", "5"), or nothing.
std::optional<std::string> chord_degree(const ChordLabel& chord, const tonality::KeyEstimate& key);

KeySignature key_signature_record(const tonality::KeyEstimate& key);
std::optional<ChordAlternative> alternative_record(const tonality::ChordCandidate& alternative);
std::optional<ChordTimelineEvent> timeline_event_record(
    const tonality::ChordEvent& event, const std::optional<tonality::KeyEstimate>& key);

// One analysis frame of the features: its 12-bin chroma (unit sum or zeros)
// and its RMS level.
struct FeatureFrame {
  std::array<float, 12> chroma{};
  float rms = 0.0f;
};
// Frames of `frame` samples every `hop` samples over the mono signal. [worker]
std::expected<std::vector<FeatureFrame>, std::string> extract_frame_features(
    std::span<const float> mono, std::uint32_t sample_rate, std::size_t frame, std::size_t hop);
// Weighted 0.25 / 0.5 / 0.25 over neighbours, renormalised; only for 3 or more frames.
void smooth_chroma(std::vector<FeatureFrame>& frames);
// The key tracker over smoothed frames, one every `frame_seconds` (the feature
// frame's duration) ("key-tracker-v2"). [worker]
tonality::KeyAnalysis track_song_key(std::span<const FeatureFrame> frames, float duration_seconds,
                                     double frame_seconds);

// The song's peak the analysis reads a quiet recording at (-1 dBFS), and the most
// it raises one (60 dB).
inline constexpr float kAnalysisPeak = 0.891250938f;
inline constexpr float kMaxAnalysisGain = 1000.0f;
// The gain that brings a peak below kAnalysisPeak up to it (at most kMaxAnalysisGain);
// 1 for louder songs and for silence. Non-finite samples are passed over.
float analysis_level_gain(std::span<const float> samples);

// The whole job; `identities` pins the chord model pair (the shipped one by
// default). Without an installed pair (none given, or its files missing) the
// chords come from the spectral path alone; a pair that is installed but
// refused by the loader ends the job with the loader's text. A quiet song is read
// as if raised to analysis_level_gain's level.
std::expected<HarmonyResult, std::string> analyze_harmony(
    const pcm::AudioBuffer& audio, const std::optional<ChordModelFiles>& chord_model,
    ProgressSink& progress,
    const tonality::BtcModelIdentities& identities = tonality::shipped_btc_model_identities());

// analyze_harmony as the worker's harmony service.
HarmonyJobHandler harmony_job_handler(
    tonality::BtcModelIdentities identities = tonality::shipped_btc_model_identities());

}  // namespace tamblin
