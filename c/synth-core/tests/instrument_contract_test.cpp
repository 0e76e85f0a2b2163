/*
 * Drives the sustain layer around a recording fake and compares the ordered log of what reached
 * the model. Tests send notes, pedal moves and voice events to a layer that owns the fake, then
 * check what was forwarded, held back or dropped. The log belongs to the test and must outlive the
 * layer, because the fake keeps a plain pointer to it. The last tests pass substitute build
 * functions to the ordinary construction helper and pin the debug texts of build errors and render
 * faults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "synth/instrument.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Records what reaches the model, in order.
class FakeModel final : public Instrument {
 public:
  // The log may be null for tests that need no record. `native` is the answer to
  // `handles_sustain`, which decides whether the layer holds releases or passes them on.
  FakeModel(std::vector<std::string>* log, bool native) : log_(log), native_(native) {}

  // The velocity is logged as its 7-bit value, so the log shows the rounding: 0.5 becomes 64 and
  // 1.0 becomes 127.
  void note_on(std::uint8_t note, float, float velocity) override {
    add("on " + std::to_string(note) + " " + std::to_string(midi_velocity(velocity)));
  }
  void note_off(std::uint8_t note) override { add("off " + std::to_string(note)); }
  void set_sustain(bool down) override { add(down ? "pedal down" : "pedal up"); }
  bool handles_sustain() const override { return native_; }
  // Only a release is told from the other kinds. The answer true stands for an accepted event.
  bool handle_voice_event(const VoiceEvent& e, std::uint32_t, std::uint32_t) override {
    add((e.kind == VoiceEvent::Kind::Release ? "release " : "voice ") + std::to_string(e.voice_id));
    return true;
  }
  void release_all() override { add("release all"); }
  void stop_all() override { add("stop all"); }
  void apply_spec(const InstrumentSpec&) override {}
  // One is added to the first left sample as a mark that the call arrived.
  void render(std::span<float> left, std::span<float>) override {
    if (!left.empty()) left[0] += 1.0f;
  }
  bool is_idle() const override { return true; }
  std::uint32_t active_voice_count() const override { return 0; }
  bool is_note_active(std::uint8_t) const override { return false; }
  void reset() override { add("reset"); }

 private:
  // The text is built even when the log is null. The allocation test below still counts nothing
  // because these short strings fit into the small buffer inside `std::string`.
  void add(std::string s) {
    if (log_) log_->push_back(std::move(s));
  }
  std::vector<std::string>* log_;
  bool native_;
};

using Log = std::vector<std::string>;

SustainHold held(Log* log, bool native = false) {
  return SustainHold(std::make_unique<FakeModel>(log, native));
}

TEST(SustainHold, PedalHoldsNoteOffsUntilReleased) {
  Log log;
  SustainHold layer = held(&log);
  EXPECT_FALSE(layer.handles_sustain());
  layer.set_sustain(true);
  layer.set_sustain(true);  // a repeat is not forwarded
  layer.note_on(64, 0, 1.0f);
  layer.note_off(64);
  // The releases arrive as 64 and then 60 but come out as 60 and then 64: the layer lets go in
  // note order, not in the order of arrival.
  layer.note_off(60);
  EXPECT_TRUE(layer.note_held(60));
  // This marker splits the log. A release before it would have slipped past the pedal, and the
  // releases after it must come before the pedal's own "pedal up".
  log.push_back("request pedal up");
  layer.set_sustain(false);
  EXPECT_EQ(log,
            (Log{"pedal down", "on 64 127", "request pedal up", "off 60", "off 64", "pedal up"}));
  EXPECT_FALSE(layer.note_held(60));
}

TEST(SustainHold, NoteOnClearsTheHeldRelease) {
  Log log;
  SustainHold layer = held(&log);
  layer.set_sustain(true);
  layer.note_off(60);
  // Striking the key again cancels its held release; otherwise lifting the pedal would cut off the
  // new note.
  layer.note_on(60, 0, 0.5f);
  layer.set_sustain(false);
  EXPECT_EQ(log, (Log{"pedal down", "on 60 64", "pedal up"}));
}

TEST(SustainHold, VelocityRoundingAndNoteClamp) {
  Log log;
  SustainHold layer = held(&log);
  // Note 200 is cut to 127. The velocity 0.004 x 127 is about 0.51 and rounds to 1, so it still
  // sounds, while 0.003 x 127 is about 0.38 and rounds to 0.
  layer.note_on(200, 0, 0.004f);
  layer.note_on(61, 0, 0.003f);  // rounds to 0: a release
  // A NaN velocity counts as zero and becomes a release.
  layer.note_on(62, 0, NAN);
  layer.note_off(200);
  layer.set_sustain(true);
  layer.note_on(63, 0, 0.0f);  // a release held by the pedal
  EXPECT_TRUE(layer.note_held(63));
  // The clamp comes before holding, so a release of 250 is held as note 127.
  layer.note_off(250);
  EXPECT_TRUE(layer.note_held(127));
  EXPECT_EQ(log, (Log{"on 127 1", "off 61", "off 62", "off 127", "pedal down"}));
}

TEST(SustainHold, NativePedalHoldsNothing) {
  Log log;
  SustainHold layer = held(&log, true);
  EXPECT_TRUE(layer.handles_sustain());
  // A model with its own pedal gets even the repeated move, and note-offs go straight through.
  layer.set_sustain(true);
  layer.set_sustain(true);
  layer.note_off(60);
  EXPECT_FALSE(layer.note_held(60));
  layer.set_sustain(false);
  EXPECT_EQ(log, (Log{"pedal down", "pedal down", "off 60", "pedal up"}));
}

TEST(SustainHold, ResetsDropHeldReleases) {
  for (int which = 0; which < 3; ++which) {
    Log log;
    SustainHold layer = held(&log);
    layer.set_sustain(true);
    layer.note_off(60);
    if (which == 0) layer.release_all();
    if (which == 1) layer.stop_all();
    if (which == 2) layer.reset();
    EXPECT_FALSE(layer.sustain());
    EXPECT_FALSE(layer.note_held(60));
    layer.set_sustain(false);  // already up: nothing
    // The two entries are the first pedal move and the reset call itself. A third would mean that
    // the held release of 60 escaped or that the pedal was still down.
    EXPECT_EQ(log.size(), 2u) << which;
  }
}

TEST(SustainHold, VoiceStartWithZeroVelocityIsARelease) {
  Log log;
  SustainHold layer = held(&log);
  // 0.001 x 127 rounds to 0, so the start is turned into a release of the same voice id, 7.
  EXPECT_TRUE(layer.handle_voice_event({VoiceEvent::Kind::Start, 7, 0.001f, 0.0f}, 0, 0));
  EXPECT_TRUE(layer.handle_voice_event({VoiceEvent::Kind::StartAtPitch, 8, 0.5f, 0.0f}, 0, 0));
  EXPECT_EQ(log, (Log{"release 7", "voice 8"}));
}

TEST(SustainHold, ForwardsTheRestAndDefaults) {
  SustainHold layer = held(nullptr);
  std::vector<float> l(4, 0.0f), r(4, 0.0f);
  layer.render(l, r);
  EXPECT_EQ(l[0], 1.0f);
  EXPECT_TRUE(layer.is_idle());
  // The fake accepts voice events but does not override this query, so the answer is the default.
  EXPECT_FALSE(layer.supports_voice_events());
  EXPECT_EQ(layer.latency_samples(), 0.0f);
  EXPECT_TRUE(layer.one_voice_per_note());
  EXPECT_EQ(layer.observe({}, {}, 0.0).error().code, HostProbeFailure::NotProbed);
  EXPECT_FALSE(layer.performance_controls().has_value());
}

TEST(SustainHold, PedalEventsDoNotAllocate) {
  SustainHold layer = held(nullptr);
  // The counter starts after the layer is built, so construction does not count.
  testing_support::AllocationCounter counter;
  for (int round = 0; round < 50; ++round) {
    layer.set_sustain(true);
    // All 128 notes are held at once. The note-on then cancels note 5, which leaves 127 releases
    // for the pedal to let go.
    for (int n = 0; n < 128; ++n) layer.note_off(static_cast<std::uint8_t>(n));
    layer.note_on(5, 0, 0.7f);
    layer.set_sustain(false);
  }
  layer.reset();
  EXPECT_EQ(counter.allocations(), 0u);
}

// Stand-ins for the instrument factory.
std::expected<std::unique_ptr<Instrument>, InstrumentBuildError> builds(
    float rate, const InstrumentSpec&, const dsp::ResourcePool* pool, bool budgeted) {
  // This function fails on a pool, a budget or another rate, so a product proves that the helper
  // passed none of the first two and kept the rate.
  if (pool != nullptr || budgeted || rate != 48000.0f)
    return std::unexpected(InstrumentBuildError{});
  return std::make_unique<SustainHold>(std::make_unique<FakeModel>(nullptr, false));
}
// Fails whatever it is given, to reach the helper's stop.
std::expected<std::unique_ptr<Instrument>, InstrumentBuildError> fails(float, const InstrumentSpec&,
                                                                       const dsp::ResourcePool*,
                                                                       bool) {
  return std::unexpected(InstrumentBuildError::of(
      dsp::ResourceError::of_layout(dsp::StorageLayoutError::CapacityOverflow)));
}

TEST(BuildOrdinary, PassesNoBudget) {
  EXPECT_NE(build_ordinary_with(&builds, 48000.0f, {}), nullptr);
}

TEST(BuildOrdinaryDeathTest, AnErrorIsABrokenInvariant) {
  // The expected text is a regular expression, so the parentheses of the debug text are escaped.
  EXPECT_DEATH(
      (void)build_ordinary_with(&fails, 48000.0f, {}),
      "ordinary instrument construction has no resource limit: Layout\\(CapacityOverflow\\)");
}

TEST(InstrumentErrors, DebugTexts) {
  using K = InstrumentBuildError::Kind;
  EXPECT_EQ(debug_text(InstrumentBuildError{K::UnsupportedInstrument, {}}),
            "UnsupportedInstrument");
  EXPECT_EQ(debug_text(InstrumentBuildError{K::UnadmittedAssets, {}}), "UnadmittedAssets");
  EXPECT_EQ(debug_text(InstrumentBuildError{K::UnadmittedPreparation, {}}),
            "UnadmittedPreparation");
  const auto limit =
      InstrumentBuildError::of(dsp::ResourceError::limit_exceeded({50, 1}, {60, 1}, {100, 2}));
  EXPECT_EQ(limit.kind, K::LimitExceeded);
  // `rfind` from position 0 returning 0 means "starts with"; only the head of the text is pinned.
  EXPECT_EQ(debug_text(limit).rfind("LimitExceeded { required: StorageSize { bytes: 50", 0), 0u);

  using C = InstrumentRenderCause::Kind;
  EXPECT_EQ(
      debug_text(
          InstrumentRenderFault{std::nullopt, std::nullopt, std::nullopt, {C::NonfiniteSample}}),
      "InstrumentRenderFault { voice: None, node: None, lane: None, cause: NonfiniteSample }");
  // Byte-sized fields must print as numbers and not as characters, and node 4000000000 is too
  // large for a signed 32-bit value.
  InstrumentRenderFault f{std::uint8_t{3}, 4000000000u, std::uint8_t{255}, {C::SourceProgram}};
  // This cause carries a second fault, printed in parentheses after its name; the simple causes
  // print the name alone.
  f.cause.program = dsp::SourceProgramFault::CursorCommit;
  EXPECT_EQ(
      debug_text(f),
      "InstrumentRenderFault { voice: Some(3), node: Some(4000000000), lane: Some(255), cause: "
      "SourceProgram(CursorCommit) }");
  EXPECT_EQ(debug_text(InstrumentRenderCause{C::WorkOverflow}), "WorkOverflow");
  EXPECT_EQ(debug_text(InstrumentRenderCause{C::SourceRejected}), "SourceRejected");
}

}  // namespace
}  // namespace synth
