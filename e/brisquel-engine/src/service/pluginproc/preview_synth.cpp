/*
 * Plays note events through a set of voices and mixes the sound into stereo buffers that may
 * already hold audio. render cuts the block at the event offsets, so a note starts on its own
 * frame, and mix fills the stretches between in chunks that fit the scratch buffers.
 */
#include "brisquel/service/pluginproc/preview_synth.h"

#include <algorithm>
#include <cmath>

#include "brisquel/service/pluginsynth/preset_voices.h"

namespace brisquel {
namespace {

std::uint32_t clamp_rate(std::uint32_t rate) noexcept {
  return std::clamp<std::uint32_t>(rate, 8000, 384000);
}

}  // namespace

PreviewSynth::PreviewSynth(std::uint32_t sample_rate, std::unique_ptr<PreviewVoices> voices)
    : voices_(voices ? std::move(voices) : make_preset_preview_voices()),
      sample_rate_(clamp_rate(sample_rate)),
      scratch_left_(std::make_unique<std::array<float, kChunkFrames>>()),
      scratch_right_(std::make_unique<std::array<float, kChunkFrames>>()) {
  preset_id_ = voices_->select_preset(kDefaultPreset, sample_rate_);
}

void PreviewSynth::select_preset(std::string_view id) {
  // Keeps the id that the voices return, which is the one later saved.
  preset_id_ = voices_->select_preset(id, sample_rate_);
}

void PreviewSynth::set_sample_rate(std::uint32_t sample_rate) {
  const std::uint32_t rate = clamp_rate(sample_rate);
  // An unchanged rate still silences the voices through a reset.
  if (rate == sample_rate_) {
    voices_->reset();
    return;
  }
  sample_rate_ = rate;
  voices_->set_sample_rate(rate);
}

void PreviewSynth::play(const vst3::HostMidiEvent& e) noexcept {
  const std::uint8_t note = std::min<std::uint8_t>(e.pitch, 127);
  if (e.note_on) {
    // The floor of 0.05 keeps a note-on with velocity 0 from being silent.
    const float v = std::isfinite(e.velocity) ? std::clamp(e.velocity, 0.05f, 1.0f) : 0.05f;
    voices_->note_on(note, v);
  } else {
    voices_->note_off(note);
  }
}

void PreviewSynth::mix(std::span<float> left, std::span<float> right, std::size_t from,
                       std::size_t to, float gain) noexcept {
  while (from < to) {
    const std::size_t n = std::min(to - from, kChunkFrames);
    // Idle voices leave the rest of the buffer as it was.
    if (voices_->idle()) return;
    std::span<float> l(scratch_left_->data(), n);
    std::span<float> r(scratch_right_->data(), n);
    voices_->render(l, r);
    for (std::size_t i = 0; i < n; ++i) {
      const float a = std::isfinite(l[i]) ? l[i] : 0.0f;
      const float b = std::isfinite(r[i]) ? r[i] : 0.0f;
      // The limit applies to the sum: 0.9 already there plus 0.5 * 0.72 is 1.26 and becomes 0.98.
      left[from + i] = std::clamp(left[from + i] + a * gain, -0.98f, 0.98f);
      right[from + i] = std::clamp(right[from + i] + b * gain, -0.98f, 0.98f);
    }
    from += n;
  }
}

void PreviewSynth::render(std::span<const vst3::HostMidiEvent> events, std::span<float> left,
                          std::span<float> right, float level) noexcept {
  const std::size_t frames = std::min(left.size(), right.size());
  const float clamped = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
  const float gain = clamped * 0.72f;
  std::size_t at = 0;
  for (const vst3::HostMidiEvent& e : events) {
    const std::size_t offset =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int32_t>(e.offset, 0)), frames);
    // With 512 frames and events at 100 and 300, the stretches are 0-100, 100-300 and 300-512. An
    // event earlier than the current position plays at that position, and one past the end plays
    // after the last frame.
    if (offset > at) {
      mix(left, right, at, offset, gain);
      at = offset;
    }
    play(e);
  }
  mix(left, right, at, frames, gain);
}

}  // namespace brisquel
