/*
 * Finds the key and chords of a mono signal and places the chords on a project's clock.
 * detect_harmony extracts feature frames and estimates the key first, because the chord analysis
 * takes the key segments as input. If a chord model is found it runs over ten-second pieces, and
 * its posteriors join the spectral evidence; otherwise that list stays empty. chords_on_clock then
 * converts the events from seconds to ticks. Cancellation is checked between the early steps and
 * before each piece.
 */
#include "dovrel/service/audio_harmony.h"

#include <algorithm>
#include <cmath>

#include "dovrel/domain/harmony.h"
#include "dovrel/infra/resource_locator.h"
#include "dovrel/service/analysis_progress.h"
#include "harmony/chord_type.h"
#include "tonality/chord_analysis.h"
#include "tonality/spectral_chord_config.h"
#include "tonality/tonal_spectral_input.h"

namespace dovrel {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kKeyRmsFloor = 0.005f;

// A window's weights are the mean chroma of the frames starting inside it,
// its strength the share of them that carry chroma, its coverage their mean
// RMS; the whole song uses the frames at or above the RMS floor.
class FrameKeySource final : public tonality::KeyProfileSource {
 public:
  FrameKeySource(std::span<const spectrum::FeatureFrame> frames, float duration)
      : frames_(frames), duration_(duration) {}
  float duration() const override { return duration_; }
  tonality::KeyProfile profile(float start, float end) const override {
    return over([&](const spectrum::FeatureFrame& f) {
      // The window is half open, so a frame lying exactly on the border of two adjoining windows
      // is counted in one of them, not both.
      return f.time_s() >= start && f.time_s() < end;
    });
  }
  tonality::KeyProfile whole_song_profile() const override {
    return over([](const spectrum::FeatureFrame& f) { return f.rms() >= kKeyRmsFloor; });
  }

 private:
  // Shared by both profiles, which differ only in the frames they pick. Sums are gathered in one
  // pass and divided by the count at the end: with four picked frames, three of them carrying
  // chroma, the strength is 0.75.
  template <class Pick>
  tonality::KeyProfile over(Pick pick) const {
    tonality::KeyProfile p;
    std::size_t count = 0, voiced = 0;
    double level = 0.0;
    for (const spectrum::FeatureFrame& f : frames_) {
      if (!pick(f)) continue;
      float sum = 0.0f;
      for (std::size_t b = 0; b < 12; ++b) {
        p.weights[b] += f.chroma()[b];
        sum += f.chroma()[b];
      }
      // The threshold keeps rounding residue in an otherwise empty chroma from counting as voiced.
      if (sum > kEpsilon) ++voiced;
      level += f.rms();
      ++count;
    }
    // With no frame picked the profile is returned as constructed, which also avoids dividing by
    // zero.
    if (count == 0) return p;
    const float n = static_cast<float>(count);
    for (float& w : p.weights) w /= n;
    p.strength = static_cast<float>(voiced) / n;
    p.coverage = static_cast<float>(level / n);
    return p;
  }

  // A view, not a copy: the frames must stay alive while the source is in use. analyze_frame_key
  // keeps its source within a single call.
  std::span<const spectrum::FeatureFrame> frames_;
  float duration_;
};

}  // namespace

ChordModelSource ChordModelSource::installed() { return ChordModelSource{resource_roots()}; }

tonality::KeyAnalysis analyze_frame_key(std::span<const spectrum::FeatureFrame> frames,
                                        float duration) {
  const FrameKeySource source(frames, duration);
  return tonality::analyze_key(source, tonality::KeyConfig{4.0f, kKeyRmsFloor, 0.1f},
                               std::string(kMixKeySource));
}

// Runs the chord model piece by piece, so that cancellation can take effect between pieces instead
// of only after the whole song. A failure in one piece discards the frames gathered so far.
std::expected<std::vector<tonality::PosteriorFrame>, std::string> chunked_posteriors(
    const tonality::BtcModelPair& models, std::span<const float> mono, std::uint32_t rate,
    const pcm::CancelToken& cancel) {
  std::vector<tonality::PosteriorFrame> frames;
  const std::size_t chunk = static_cast<std::size_t>(rate) * 10;
  // A rate of zero makes the chunk empty, and the loop below would then never advance through
  // non-empty audio.
  if (chunk == 0) return frames;
  for (std::size_t k = 0; k * chunk < mono.size(); ++k) {
    if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
    // The last piece may be shorter: 25 seconds of audio gives pieces of 10, 10 and 5 seconds.
    const auto piece = mono.subspan(k * chunk, std::min(chunk, mono.size() - k * chunk));
    auto part = tonality::infer_btc_posteriors(
        models, pcm::AudioBuffer(pcm::ChannelLayout::mono(), {piece.begin(), piece.end()}, rate),
        {});
    if (!part) return std::unexpected(tonality::error_text(part.error()));
    // Each piece is passed on as a buffer of its own, so its frame times need shifting back to
    // song time. A frame starting at 1.5 s in the third piece, where k is 2, moves to 21.5 s.
    const float offset = static_cast<float>(k) * 10.0f;
    for (tonality::PosteriorFrame& f : *part) {
      f.start += offset;
      f.end += offset;
      frames.push_back(f);
    }
  }
  return frames;
}

std::vector<Chord> chords_on_clock(std::span<const tonality::ChordEvent> events,
                                   const Project& project) {
  std::vector<Chord> chords;
  for (const tonality::ChordEvent& event : events) {
    if (event.chord_type == harmony::ChordType::NoChord) continue;
    const std::uint64_t s = project.clock.tick_at_seconds(event.start);
    // The end is cut to the project's length. With end_tick 1000, an event over ticks 900 to 1200
    // becomes 900 to 1000.
    const std::uint64_t e = std::min(project.clock.tick_at_seconds(event.end), project.end_tick);
    // Drops events that begin at or after the project's end, and those so short that both ends
    // fall on the same tick.
    if (s >= e) continue;
    // An event for which no label can be formed is left out without failing the whole result.
    auto label = harmony::chord_type_label(event.root, event.chord_type, event.bass);
    if (!label) continue;
    push_chord_merged(chords,
                      Chord{s, e, std::move(*label), std::clamp(event.confidence, 0.0f, 1.0f)});
  }
  return chords;
}

std::expected<HarmonyResult, std::string> detect_harmony(std::span<const float> mono,
                                                         std::uint32_t rate,
                                                         const Project& project,
                                                         const pcm::CancelToken& cancel,
                                                         const ChordModelSource& source) {
  auto frames = spectrum::FeatureExtractor(spectrum::FrameSpec{4096, 512, rate}).extract(mono);
  if (!frames) return std::unexpected(spectrum::error_text(frames.error()));
  if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());

  // The division is done in double and narrowed afterwards, which keeps precision for long
  // signals. A rate of zero gives a duration of 0 instead of a division by zero.
  const float duration =
      rate == 0 ? 0.0f : static_cast<float>(static_cast<double>(mono.size()) / rate);
  const tonality::KeyAnalysis key = analyze_frame_key(*frames, duration);
  if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());

  auto input = tonality::TonalSpectralInput::create(mono, std::nullopt, rate, duration);
  if (!input) return std::unexpected(tonality::error_text(input.error()));
  std::vector<tonality::PosteriorFrame> posteriors;
  // Having no chord model is not an error. Once one is found, though, a missing runtime or a
  // failed load ends the detection; there is no falling back to spectral evidence alone.
  if (auto model = find_chord_model(source.roots)) {
    auto runtime = locate_onnx_runtime(source.roots);
    if (!runtime) return std::unexpected(runtime.error());
    auto models = tonality::load_btc_models(*model, *runtime, source.identities);
    if (!models) return std::unexpected(tonality::error_text(models.error()));
    auto frames_or = chunked_posteriors(*models, mono, rate, cancel);
    if (!frames_or) return std::unexpected(frames_or.error());
    // Checked after the pieces are joined and shifted, so the validation sees the complete
    // timeline, including the seams between pieces.
    if (auto valid = tonality::validate_posterior(*frames_or); !valid)
      return std::unexpected(tonality::error_text(valid.error()));
    posteriors = std::move(*frames_or);
  }

  auto chords =
      tonality::analyze_chords(*input, tonality::SpectralChordConfig{}, key.segments, posteriors);
  if (!chords) return std::unexpected(tonality::error_text(chords.error()));
  return HarmonyResult{chords_on_clock(chords->events, project), key_from_estimate(key.key)};
}

}  // namespace dovrel
