#pragma once
// Synthetic pitch tracks for the note tests: frames appended piece by piece
// (steady levels, slides, vibrato, unvoiced gaps) on the detectors' 16 ms grid,
// with source positions at the chosen source rate.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "pitch/contour/pitch_track.h"

namespace pitch_test {

class TrackBuilder {
 public:
  explicit TrackBuilder(std::uint32_t source_rate = 16000) : source_rate_(source_rate) {}

  // `frames` frames at `hz` (0: unvoiced).
  TrackBuilder& hold(std::size_t frames, float hz, float confidence = 0.95f) {
    for (std::size_t k = 0; k < frames; ++k) push(hz, confidence);
    return *this;
  }
  TrackBuilder& silence(std::size_t frames) { return hold(frames, 0.0f, 0.0f); }
  // A straight line in cents from `from_hz` (first frame) to `to_hz` (last frame).
  TrackBuilder& slide(std::size_t frames, float from_hz, float to_hz) {
    const double cents = 1200.0 * std::log2(static_cast<double>(to_hz) / from_hz);
    for (std::size_t k = 0; k < frames; ++k) {
      const double share =
          frames > 1 ? static_cast<double>(k) / static_cast<double>(frames - 1) : 0;
      push(static_cast<float>(from_hz * std::exp2(share * cents / 1200.0)), 0.95f);
    }
    return *this;
  }
  // A sine in cents around `centre_hz`: `amplitude_cents` (half the swing) at
  // `rate_hz`, starting at phase `phase` (radians) on this piece's first frame.
  TrackBuilder& vibrato(std::size_t frames, float centre_hz, double rate_hz, double amplitude_cents,
                        double phase = 0.0) {
    for (std::size_t k = 0; k < frames; ++k) {
      const double t = static_cast<double>(k) * 0.016;
      const double cents = amplitude_cents * std::sin(2.0 * std::numbers::pi * rate_hz * t + phase);
      push(static_cast<float>(centre_hz * std::exp2(cents / 1200.0)), 0.95f);
    }
    return *this;
  }
  // Changes one frame's level (dBFS) after the fact.
  TrackBuilder& level(std::size_t frame, float dbfs) {
    track_.frames.at(frame).level_dbfs = dbfs;
    return *this;
  }
  TrackBuilder& confidence(std::size_t frame, float value) {
    track_.frames.at(frame).confidence = value;
    return *this;
  }

  std::size_t frames() const { return track_.frames.size(); }

  // The track; its source is as long as the frames' analysis span.
  pitch::PitchTrack build() const {
    pitch::PitchTrack t = track_;
    t.detector = pitch::PitchDetector::Yin;
    t.source_rate = source_rate_;
    t.analysis_rate = pitch::ANALYSIS_RATE;
    t.analysis_hop = pitch::ANALYSIS_HOP;
    t.source_frames = *pitch::source_position_of(pitch::ANALYSIS_HOP * t.frames.size(),
                                                 source_rate_, pitch::ANALYSIS_RATE);
    return t;
  }

 private:
  void push(float hz, float confidence) {
    const std::uint64_t index = track_.frames.size();
    pitch::PitchFrame f;
    f.analysis_position = pitch::ANALYSIS_HOP * index;
    f.source_position =
        *pitch::source_position_of(f.analysis_position, source_rate_, pitch::ANALYSIS_RATE);
    f.pitch = pitch::PitchHz::from_hz(hz);
    if (f.pitch) f.raw_pitch_hz = hz;
    f.raw_confidence = f.confidence = confidence;
    f.level_dbfs = f.pitch ? -20.0f : -90.0f;
    track_.frames.push_back(f);
  }

  std::uint32_t source_rate_;
  pitch::PitchTrack track_;
};

// Source sample of frame k at 16 kHz.
constexpr std::uint64_t at_frame(std::uint64_t k) {
  return pitch::ANALYSIS_HOP * k;
}

}  // namespace pitch_test
