#pragma once
// The common frame of the fixed instrument models that play one pool of voices: the
// pool, the smoothed output level, the scratch buffers the voices are mixed into piece
// by piece, and the instrument operations that only forward to the pool. A model keeps
// what is its own (its voices' start and stop, its parameters, the level's target) and
// chooses how a voice adds itself into the scratch buffers and how a mixed frame reaches
// the output.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/voice_pool.h"

namespace synth {

// A voice that adds itself into one mono buffer; the model copies the mix to the right.
template <class V>
concept MonoPoolVoice = requires(V& v, std::span<float> out) { v.render_add(out); };

template <class Voice, std::size_t Piece = 256>
class PooledModel : public Instrument {
 public:
  static constexpr std::size_t kPiece = Piece;

  void note_on(std::uint8_t note, float detune_cents, float velocity) override {
    pool_.note_on(note, [&](Voice& v) { v.start(note, detune_cents, velocity); });
  }
  void note_off(std::uint8_t note) override { pool_.note_off(note); }
  void release_all() override { pool_.release_all(); }
  bool is_idle() const override { return active_voice_count() == 0; }
  // The voices still sounding.
  std::uint32_t active_voice_count() const override {
    std::uint32_t count = 0;
    for (const Voice& v : pool_.voices()) count += v.sounding() ? 1 : 0;
    return count;
  }
  bool is_note_active(std::uint8_t note) const override { return pool_.is_note_active(note); }

  const OnePoleSmoother& level() const noexcept { return level_; }
  const VoicePool<Voice>& pool() const noexcept { return pool_; }

 protected:
  // Allocates the pool's bookkeeping. [any thread]
  PooledModel(std::vector<Voice> voices, bool stack_repeated_notes, OnePoleSmoother level)
      : pool_(std::move(voices), stack_repeated_notes), level_(level) {}

  // Frames for a smoother's idle advance.
  static std::uint32_t idle_frames(std::size_t n) noexcept {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, 0xffffffffu));
  }

  // The usual render: while idle only the level moves on; otherwise the voices are mixed
  // (mono voices into the left buffer, copied to the right) and each frame takes the next
  // level step. Adds min(left, right) frames.
  void render_with_level(std::span<float> left, std::span<float> right) noexcept {
    render_with_level<MonoPoolVoice<Voice>>(left, right, [](Voice& v, std::span<float> l,
                                                            std::span<float> r) {
      if constexpr (MonoPoolVoice<Voice>) {
        v.render_add(l);
      } else {
        v.render_add(l, r);
      }
    });
  }

  // As above, with `render_voice(voice, left, right)` adding one voice into the pieces.
  template <bool Mono, class RenderVoice>
  void render_with_level(std::span<float> left, std::span<float> right,
                         RenderVoice&& render_voice) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0) return;
    if (is_idle()) {
      level_.advance(idle_frames(n));
      return;
    }
    mix_pieces<Mono>(left.first(n), right.first(n), render_voice,
                     [this](float l, float r, float& out_l, float& out_r) {
                       level_.value = level_.value + (level_.target - level_.value) * level_.coeff;
                       out_l += l * level_.value;
                       out_r += r * level_.value;
                     });
  }

  // The piece loop over equally long `left` and `right`: the scratch buffers cleared,
  // every voice added by `render_voice(voice, left, right)` (a mono mix copied to the
  // right), then `mix(l, r, out_l, out_r)` for each frame in order.
  template <bool Mono, class RenderVoice, class MixFrame>
  void mix_pieces(std::span<float> left, std::span<float> right, RenderVoice&& render_voice,
                  MixFrame&& mix) noexcept {
    const std::size_t n = left.size();
    for (std::size_t done = 0; done < n;) {
      const std::size_t count = std::min(kPiece, n - done);
      const std::span<float> sl(scratch_left_.data(), count);
      const std::span<float> sr(scratch_right_.data(), count);
      std::fill(sl.begin(), sl.end(), 0.0f);
      if constexpr (!Mono) std::fill(sr.begin(), sr.end(), 0.0f);
      for (Voice& v : pool_.voices()) render_voice(v, sl, sr);
      if constexpr (Mono) std::copy(sl.begin(), sl.end(), sr.begin());
      for (std::size_t j = 0; j < count; ++j) {
        mix(scratch_left_[j], scratch_right_[j], left[done + j], right[done + j]);
      }
      done += count;
    }
  }

  // The pool's bookkeeping back to the constructed state and `restore(voice)` for each.
  template <class Restore>
  void restore_voices(Restore&& restore) noexcept {
    pool_.clear();
    for (Voice& v : pool_.voices()) restore(v);
  }

  // The level at `gain` at once, when the gain is finite.
  void snap_level(float gain) noexcept {
    if (std::isfinite(gain)) {
      level_.value = gain;
      level_.target = gain;
    }
  }

  VoicePool<Voice> pool_;
  OnePoleSmoother level_;
  std::array<float, Piece> scratch_left_{};
  std::array<float, Piece> scratch_right_{};
};

}  // namespace synth
