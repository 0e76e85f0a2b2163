#pragma once
// What the resynthesis tests share: the synthetic vowel at 48 kHz with a pitch
// curve that knows its pitch, and targets made from that curve.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/synthesis/geometry.h"
#include "testing/signals.h"

namespace pitch_test {

inline constexpr std::uint32_t kVowelRate = 48000;
inline constexpr std::uint64_t kVowelFrames = 48000;  // one second
inline constexpr float kVowelHz = 150.0f;

inline pcm::AudioBuffer vowel_mono(std::uint64_t frames = kVowelFrames) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(),
                          testing_support::vowel(kVowelRate, frames, kVowelHz), kVowelRate);
}

// The vowel on the left, a quieter copy with other formants on the right.
inline pcm::AudioBuffer vowel_stereo(bool planar, std::uint64_t frames = kVowelFrames) {
  const auto left = testing_support::vowel(kVowelRate, frames, kVowelHz);
  const auto right = testing_support::vowel(kVowelRate, frames, kVowelHz, 650.0, 1700.0, 0.3);
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                          testing_support::channel_block({left, right}, planar), kVowelRate,
                          planar);
}

// Points every `step` frames, voiced at `hz` inside `voiced` and unvoiced elsewhere.
inline pitch::SourcePitchCurve flat_curve(pitch::FrameSpan voiced, float hz = kVowelHz,
                                          std::uint64_t frames = kVowelFrames,
                                          std::uint32_t rate = kVowelRate,
                                          std::uint64_t step = 256) {
  std::vector<pitch::PitchPoint> points;
  for (std::uint64_t p = 0; p < frames; p += step) {
    const bool on = voiced.first <= p && p < voiced.second;
    points.push_back({p, on ? pitch::PitchHz::from_hz(hz) : std::nullopt});
  }
  return *pitch::SourcePitchCurve::create(std::move(points), rate, frames);
}

// `curve` with the pitches of the points inside `where` moved by `semitones`.
inline pitch::SourcePitchCurve shifted(const pitch::SourcePitchCurve& curve, pitch::FrameSpan where,
                                       double semitones) {
  std::vector<pitch::PitchPoint> points = curve.points();
  for (pitch::PitchPoint& p : points) {
    if (p.pitch && where.first <= p.position && p.position < where.second) {
      p.pitch =
          pitch::PitchHz::from_hz(static_cast<float>(p.pitch->hz() * std::exp2(semitones / 12.0)));
    }
  }
  return *pitch::SourcePitchCurve::create(std::move(points), curve.rate(), curve.frames());
}

// The vowel's whole voiced stretch: everything but 50 ms at each end.
inline constexpr pitch::FrameSpan kVoiced{2400, 45600};

}  // namespace pitch_test
