/*
 * Tests the shared PooledModel base with voices that add constants, so the expected mix can be
 * computed by hand. Notes start voices in the pool; render adds their sum, scaled by a smoothed
 * level, onto whatever the output already holds. The model works in pieces of four frames, and the
 * level has to continue unbroken from one piece to the next.
 */
#include "synth/pooled_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace synth {
namespace {

// A voice that adds a constant while it sounds: 1 (mono) or 1 left and 2 right (stereo).
struct ConstantVoice {
  bool on = false;
  // Counts calls, so that a test can tell a restored voice from one that was never started.
  int restores = 0;
  bool sounding() const { return on; }
  bool key_gated() const { return on; }
  void release() {}
  void start(std::uint8_t, float, float) { on = true; }
  void restore() {
    on = false;
    ++restores;
  }
};
struct MonoVoice : ConstantVoice {
  void render_add(std::span<float> out) {
    if (!on) return;
    for (float& x : out) x += 1.0f;
  }
};
struct StereoVoice : ConstantVoice {
  void render_add(std::span<float> left, std::span<float> right) {
    if (!on) return;
    for (float& x : left) x += 1.0f;
    for (float& x : right) x += 2.0f;
  }
};

// Four-frame pieces so that short buffers already cross piece boundaries.
template <class Voice>
class TinyModel final : public PooledModel<Voice, 4> {
  using Base = PooledModel<Voice, 4>;

 public:
  explicit TinyModel(std::size_t voices)
      : Base(std::vector<Voice>(voices), false, OnePoleSmoother{0.0f, 1.0f, 0.25f}) {}
  void stop_all() override {}
  void apply_spec(const InstrumentSpec&) override {}
  void render(std::span<float> left, std::span<float> right) override {
    this->render_with_level(left, right);
  }
  void reset() override {
    this->restore_voices([](Voice& v) { v.restore(); });
    // The level jumps to the gain here instead of gliding, so a reset model starts at its final
    // loudness.
    this->snap_level(gain);
  }
  float gain = 0.5f;
};

// The level's per-frame steps, as each frame takes them.
std::vector<float> level_steps(OnePoleSmoother s, std::size_t n) {
  // Takes a copy of the smoother, so the model's own level does not move. With value 0, target 1
  // and coeff 0.25 the first steps are 0.25 and 0.4375.
  std::vector<float> out;
  for (std::size_t j = 0; j < n; ++j) {
    s.value = s.value + (s.target - s.value) * s.coeff;
    out.push_back(s.value);
  }
  return out;
}

template <class Voice>
void expect_mix_onto_output(float right_weight) {
  // Two of the three voices sound, which gives the factor 2 in the expected values. Seven frames
  // make one full piece and a piece of three.
  TinyModel<Voice> m(3);
  m.note_on(60, 0.0f, 1.0f);
  m.note_on(64, 0.0f, 1.0f);
  const OnePoleSmoother before = m.level();
  // Ten frames on the left, seven on the right: only seven are rendered.
  std::vector<float> l(10, 0.5f), r(7, -0.5f);
  m.render(l, r);
  const std::vector<float> steps = level_steps(before, 7);
  for (std::size_t j = 0; j < 7; ++j) {
    EXPECT_EQ(l[j], 0.5f + 2.0f * steps[j]) << j;
    EXPECT_EQ(r[j], -0.5f + 2.0f * right_weight * steps[j]) << j;
  }
  for (std::size_t j = 7; j < 10; ++j) EXPECT_EQ(l[j], 0.5f) << j;
  EXPECT_EQ(m.level().value, steps.back());
}

TEST(PooledModel, MonoVoicesReachBothChannelsThroughTheLevelAcrossPieces) {
  expect_mix_onto_output<MonoVoice>(1.0f);
}

TEST(PooledModel, StereoVoicesKeepTheirChannels) {
  expect_mix_onto_output<StereoVoice>(2.0f);
}

TEST(PooledModel, IdleRenderOnlyAdvancesTheLevel) {
  TinyModel<MonoVoice> m(2);
  EXPECT_TRUE(m.is_idle());
  OnePoleSmoother expected = m.level();
  // Nine is the shorter of the two buffer lengths below. The level must move during silence too,
  // or a later note would start at an outdated loudness.
  expected.advance(9);
  std::vector<float> l(9, 0.25f), r(12, 0.25f);
  m.render(l, r);
  for (float x : l) EXPECT_EQ(x, 0.25f);
  for (float x : r) EXPECT_EQ(x, 0.25f);
  EXPECT_EQ(m.level().value, expected.value);
  // An empty channel means zero frames, so the level stays where it was.
  m.render({}, r);
  EXPECT_EQ(m.level().value, expected.value);
}

TEST(PooledModel, CountsSoundingVoicesAndForwardsNotes) {
  TinyModel<MonoVoice> m(3);
  m.note_on(60, 0.0f, 1.0f);
  m.note_on(62, 0.0f, 1.0f);
  EXPECT_EQ(m.active_voice_count(), 2u);
  EXPECT_FALSE(m.is_idle());
  EXPECT_TRUE(m.is_note_active(62));
  EXPECT_FALSE(m.is_note_active(61));
}

TEST(PooledModel, ResetRestoresEveryVoiceAndSnapsOnlyAFiniteLevel) {
  TinyModel<MonoVoice> m(2);
  m.note_on(60, 0.0f, 1.0f);
  m.reset();
  EXPECT_TRUE(m.is_idle());
  EXPECT_FALSE(m.is_note_active(60));
  EXPECT_EQ(m.pool().clock(), 0u);
  // Both voices count one restore, including the one that never played.
  for (const MonoVoice& v : m.pool().voices()) EXPECT_EQ(v.restores, 1);
  EXPECT_EQ(m.level().value, 0.5f);
  EXPECT_EQ(m.level().target, 0.5f);
  // A NaN gain must not enter the level, since each later step would then stay NaN. The earlier
  // value and target both remain.
  m.gain = std::numeric_limits<float>::quiet_NaN();
  m.reset();
  EXPECT_EQ(m.level().value, 0.5f);
  EXPECT_EQ(m.level().target, 0.5f);
}

}  // namespace
}  // namespace synth
