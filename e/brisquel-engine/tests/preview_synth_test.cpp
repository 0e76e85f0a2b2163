// The preview synthesizer's shared part: event timing, chunks, level and clamp,
// driven through a voice that records what it is asked.

#include <gtest/gtest.h>

#include <vector>

#include "brisquel/service/pluginproc/preview_synth.h"
#include "testing/allocation_counter.h"

namespace brisquel {
namespace {

// The tests hand the voices to the synth by unique_ptr and never see them again, so the log lives
// outside and is reached by reference. It has to be declared before the synth, because the voices
// write to it for as long as the synth exists.
struct Log {
  std::vector<std::size_t> renders;  // frames per render call
  std::vector<float> velocities;
  std::vector<std::uint8_t> notes;
  std::vector<std::uint32_t> rates;  // instrument builds
  int resets = 0;
};

class RecordingVoices final : public PreviewVoices {
 public:
  explicit RecordingVoices(Log& log) : log_(log) {}
  std::string select_preset(std::string_view id, std::uint32_t rate) override {
    log_.rates.push_back(rate);
    return std::string(id);
  }
  void set_sample_rate(std::uint32_t rate) override { log_.rates.push_back(rate); }
  void note_on(std::uint8_t note, float velocity) noexcept override {
    log_.notes.push_back(note);
    log_.velocities.push_back(velocity);
    ++held_;
  }
  // The guard keeps the count at zero when more offs than ons arrive; a negative count would make
  // idle() report false with nothing held.
  void note_off(std::uint8_t) noexcept override {
    if (held_ > 0) --held_;
  }
  void render(std::span<float> l, std::span<float> r) noexcept override {
    log_.renders.push_back(l.size());
    // A constant signal lets a test work out the expected output level by hand.
    std::fill(l.begin(), l.end(), 0.5f);
    std::fill(r.begin(), r.end(), 0.5f);
  }
  void reset() noexcept override {
    held_ = 0;
    ++log_.resets;
  }
  bool idle() const noexcept override { return held_ == 0; }

 private:
  Log& log_;
  int held_ = 0;
};

TEST(PreviewSynth, VelocitiesNotesAndChunks) {
  Log log;
  PreviewSynth synth(48000, std::make_unique<RecordingVoices>(log));
  // Both events sit outside the playable range: velocity 0.0 is raised to 0.05, while velocity 2.0
  // and note 200 come down to 1.0 and 127.
  const vst3::HostMidiEvent events[] = {vst3::make_note_on(0, 0, 60, 0.0f),
                                        vst3::HostMidiEvent{0, 2.0f, 0, 200, true}};
  std::vector<float> l(20'000, 0.0f), r(20'000, 0.0f);
  synth.render(events, l, r, 1.0f);
  EXPECT_EQ(log.velocities, (std::vector<float>{0.05f, 1.0f}));
  EXPECT_EQ(log.notes, (std::vector<std::uint8_t>{60, 127}));
  // One render of 20000 frames reaches the voices in pieces of at most 8192: 8192 + 8192 + 3616.
  EXPECT_EQ(log.renders, (std::vector<std::size_t>{8192, 8192, 3616}));
  EXPECT_FLOAT_EQ(l[19'999], 0.5f * 0.72f);
}

TEST(PreviewSynth, ANoteOnPastTheBlockSoundsInTheNext) {
  Log log;
  PreviewSynth synth(48000, std::make_unique<RecordingVoices>(log));
  // Offset 100 lies beyond the 64-frame block, so the first call renders no voices. The second
  // call asks for all 64 frames, so the note starts at frame 0 there and not at 36.
  const vst3::HostMidiEvent late[] = {vst3::make_note_on(100, 0, 64, 0.8f)};
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  synth.render(late, l, r, 1.0f);
  EXPECT_TRUE(log.renders.empty());
  EXPECT_EQ(l[63], 0.0f);
  synth.render({}, l, r, 1.0f);
  EXPECT_EQ(log.renders, (std::vector<std::size_t>{64}));
}

TEST(PreviewSynth, TheClampAppliesOnlyToRenderedFrames) {
  Log log;
  PreviewSynth synth(48000, std::make_unique<RecordingVoices>(log));
  std::vector<float> l(64, 1.5f), r(64, -1.5f);
  synth.render({}, l, r, 1.0f);  // idle: the passed-through signal stays
  EXPECT_EQ(l[0], 1.5f);
  EXPECT_EQ(r[0], -1.5f);
  // The voices add 0.5 * 0.72 = 0.36 from frame 32 on: 1.5 becomes 1.86 and -1.5 becomes -1.14,
  // and both are then limited to 0.98 in size.
  const vst3::HostMidiEvent on[] = {vst3::make_note_on(32, 0, 64, 0.8f)};
  synth.render(on, l, r, 1.0f);
  EXPECT_EQ(l[31], 1.5f);
  EXPECT_EQ(l[32], 0.98f);
  EXPECT_EQ(r[32], -0.98f);
}

TEST(PreviewSynth, RatesAndRenderingAllocatesNothing) {
  Log log;
  // The requested 500000 is limited to 384000 before the voices see it.
  PreviewSynth synth(500'000, std::make_unique<RecordingVoices>(log));
  EXPECT_EQ(synth.sample_rate(), 384000u);
  synth.set_sample_rate(384000);  // unchanged: silenced, not rebuilt
  EXPECT_EQ(log.rates, (std::vector<std::uint32_t>{384000}));
  EXPECT_EQ(log.resets, 1);
  synth.set_sample_rate(44100);
  EXPECT_EQ(log.rates.back(), 44100u);

  const vst3::HostMidiEvent on[] = {vst3::make_note_on(0, 0, 64, 0.8f)};
  std::vector<float> l(512), r(512);
  // The log's own push_back calls would count as allocations, so its vectors get their room before
  // the counter starts.
  log.renders.reserve(16);
  log.notes.reserve(16);
  log.velocities.reserve(16);
  testing_support::AllocationCounter counter;
  synth.render(on, l, r, 0.5f);
  synth.render({}, l, r, 0.5f);
  // The count is read before the assertion, so whatever the test macro allocates stays out of it.
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace brisquel
