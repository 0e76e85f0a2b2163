/*
 * Checks how SustainHold treats releases of voices known by an identity number while the pedal is
 * down. Events enter through the layer, which forwards, holds or refuses them, and a recording
 * model behind it logs what arrives. The tests compare that log, the returned bool and the layer's
 * deferred_voices() slots. The model's `sounding` set drives the outcome, since the layer asks
 * is_voice_active before it holds a release; tests also edit the set directly to set up or end
 * voices.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "synth/instrument.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using Log = std::vector<std::string>;

// A model with identified voices: a start makes the identity sound (unless refused), a
// release silences it. Records what reaches it.
class VoiceModel final : public Instrument {
 public:
  explicit VoiceModel(Log* log, bool native = false) : log_(log), native_(native) {}

  std::set<std::uint64_t> sounding;
  // Identities whose start returns false, for checking that the layer passes a refusal back to the
  // caller.
  std::set<std::uint64_t> refused;

  bool supports_voice_events() const override { return true; }
  bool is_voice_active(std::uint64_t id) const override { return sounding.contains(id); }
  bool handle_voice_event(const VoiceEvent& e, std::uint32_t a, std::uint32_t b) override {
    const std::string id = std::to_string(e.voice_id);
    switch (e.kind) {
      case VoiceEvent::Kind::Start:
      case VoiceEvent::Kind::StartAtPitch:
        if (refused.contains(e.voice_id)) {
          add("refuse " + id);
          return false;
        }
        sounding.insert(e.voice_id);
        add("start " + id);
        return true;
      case VoiceEvent::Kind::Release:
        sounding.erase(e.voice_id);
        add("release " + id);
        return true;
      default:
        // Logs both extra arguments, so a test can see that the layer hands them on unchanged.
        add("value " + id + " " + std::to_string(a) + " " + std::to_string(b));
        return true;
    }
  }
  void note_on(std::uint8_t note, float, float) override { add("on " + std::to_string(note)); }
  void note_off(std::uint8_t note) override { add("off " + std::to_string(note)); }
  void set_sustain(bool down) override { add(down ? "pedal down" : "pedal up"); }
  // When true the model deals with the pedal itself, and the layer forwards everything without
  // holding it.
  bool handles_sustain() const override { return native_; }
  void release_all() override { add("release all"); }
  void stop_all() override { add("stop all"); }
  void apply_spec(const InstrumentSpec&) override {}
  void render(std::span<float>, std::span<float>) override {}
  bool is_idle() const override { return sounding.empty(); }
  std::uint32_t active_voice_count() const override {
    return static_cast<std::uint32_t>(sounding.size());
  }
  bool is_note_active(std::uint8_t) const override { return false; }
  void reset() override { add("reset"); }

 private:
  void add(std::string s) {
    if (log_) log_->push_back(std::move(s));
  }
  Log* log_;
  bool native_;
};

VoiceEvent start(std::uint64_t id, float velocity = 0.8f) {
  return {VoiceEvent::Kind::Start, id, velocity, 0.0f};
}
VoiceEvent release(std::uint64_t id) {
  return {VoiceEvent::Kind::Release, id, 0.0f, 0.0f};
}

// Member order matters: the initializer of `hold` passes on the address of `log` and sets `model`,
// so both must be initialized first. Declared after `hold`, `model` would be reset to null. The
// layer owns the model and `model` only borrows it. Because the model keeps a pointer to `log`, a
// Layer must stay where it was built.
struct Layer {
  Log log;
  VoiceModel* model = nullptr;
  SustainHold hold;
  explicit Layer(bool native = false)
      : hold([this, native] {
          auto m = std::make_unique<VoiceModel>(&log, native);
          model = m.get();
          return m;
        }()) {}
};

TEST(SustainHoldIdentities, PedalHoldsReleasesUntilItGoesUp) {
  Layer l;
  l.hold.set_sustain(true);
  EXPECT_TRUE(l.hold.handle_voice_event(start(7), 0, 0));
  EXPECT_TRUE(l.hold.handle_voice_event(start(9), 0, 0));
  l.hold.note_on(60, 0.0f, 1.0f);
  l.hold.note_off(60);
  EXPECT_TRUE(l.hold.handle_voice_event(release(9), 0, 0));
  EXPECT_TRUE(l.hold.handle_voice_event(release(7), 0, 0));
  EXPECT_TRUE(l.hold.handle_voice_event(release(9), 0, 0));  // already held: unchanged
  l.hold.set_sustain(false);
  // On pedal up the held note-off goes out first, then the identities in the order they were held,
  // 9 before 7, and the pedal message last. The repeated release of 9 was accepted but appears
  // once.
  EXPECT_EQ(l.log, (Log{"pedal down", "start 7", "start 9", "on 60", "off 60", "release 9",
                        "release 7", "pedal up"}));
  EXPECT_EQ(l.hold.deferred_voices(), dsp::LiveKeySet{});
}

TEST(SustainHoldIdentities, RestartCancelsTheHeldRelease) {
  Layer l;
  l.hold.handle_voice_event(start(3), 0, 0);
  l.hold.set_sustain(true);
  l.hold.handle_voice_event(release(3), 0, 0);
  l.hold.handle_voice_event({VoiceEvent::Kind::StartAtPitch, 3, 0.5f, 0.0f}, 0, 0);
  l.hold.set_sustain(false);
  // There is no release after the second start: a voice struck again under the pedal must not be
  // cut by the release of its earlier start.
  EXPECT_EQ(l.log, (Log{"start 3", "pedal down", "start 3", "pedal up"}));
}

TEST(SustainHoldIdentities, EventsTheLayerDoesNotHold) {
  struct Case {
    const char* name;
    bool pedal;
    VoiceEvent event;
    bool accepted;
    Log seen;
  };
  const Case cases[] = {
      {"zero velocity start with the pedal up is a release",
       false,
       start(5, 0.003f),
       true,
       {"release 5"}},
      {"zero velocity start with the pedal down is held", true, start(5, 0.003f), true, {}},
      {"release of an unknown identity is refused", true, release(99), false, {}},
      {"release with the pedal up is forwarded", false, release(5), true, {"release 5"}},
      {"refused start stays refused", true, start(66), false, {"refuse 66"}},
      {"other events pass with their arguments",
       true,
       {VoiceEvent::Kind::Value, 5, 0.0f, 1.0f},
       true,
       {"value 5 11 22"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer l;
    // Identity 5 sounds, 66 will be refused and 99 is unknown to the model; the cases rely on
    // these three.
    l.model->sounding.insert(5);
    l.model->refused.insert(66);
    if (c.pedal) l.hold.set_sustain(true);
    // Drops the pedal message, so `seen` lists only what the event itself caused.
    l.log.clear();
    EXPECT_EQ(l.hold.handle_voice_event(c.event, 11, 22), c.accepted);
    EXPECT_EQ(l.log, c.seen);
  }
}

TEST(SustainHoldIdentities, FullSlotsDropIdentitiesThatStoppedSounding) {
  Layer l;
  for (std::uint64_t id = 1; id <= 65; ++id) l.model->sounding.insert(id);
  l.hold.set_sustain(true);
  for (std::uint64_t id = 1; id <= 64; ++id)
    EXPECT_TRUE(l.hold.handle_voice_event(release(id), 0, 0));
  EXPECT_FALSE(l.hold.handle_voice_event(release(65), 0, 0));  // all 64 still sound
  l.model->sounding.erase(10);
  l.model->sounding.erase(20);
  EXPECT_TRUE(l.hold.handle_voice_event(release(65), 0, 0));
  const dsp::LiveKeySet& slots = l.hold.deferred_voices();
  // Identities 1 to 64 fill slots 0 to 63, so 10 sat in slot 9 and 20 in slot 19. The full set
  // drops both once they no longer sound; 65 takes the lower slot and the other stays empty.
  EXPECT_EQ(slots.key_at(9), 65u);  // the first freed slot
  EXPECT_EQ(slots.key_at(19), std::nullopt);
}

TEST(SustainHoldIdentities, ResetsAndBypassHoldNothing) {
  // Each way of ending all notes must also forget the held releases, for the note as well as the
  // identity. Otherwise the next pedal movement would replay them onto voices started later.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    Layer l;
    l.model->sounding.insert(4);
    l.hold.set_sustain(true);
    l.hold.handle_voice_event(release(4), 0, 0);
    l.hold.note_off(60);
    if (which == 0) l.hold.release_all();
    if (which == 1) l.hold.stop_all();
    if (which == 2) l.hold.reset();
    EXPECT_EQ(l.hold.deferred_voices(), dsp::LiveKeySet{});
    l.log.clear();
    l.hold.set_sustain(true);
    l.hold.set_sustain(false);
    EXPECT_EQ(l.log, (Log{"pedal down", "pedal up"}));
  }
  Layer native(true);
  native.model->sounding.insert(4);
  native.hold.set_sustain(true);
  native.hold.handle_voice_event(release(4), 0, 0);
  native.hold.note_off(61);
  native.hold.handle_voice_event(start(8, 0.001f), 0, 0);
  // Nothing waits for the pedal, and the start with velocity 0.001 arrives as a start, not turned
  // into a release.
  EXPECT_EQ(native.log, (Log{"pedal down", "release 4", "off 61", "start 8"}));
  EXPECT_TRUE(native.hold.handles_sustain());
}

TEST(SustainHoldIdentities, HoldingAndReplayingDoNotAllocate) {
  Layer l;
  for (std::uint64_t id = 0; id < 64; ++id) l.model->sounding.insert(id);
  Log().swap(l.log);
  // The log has to grow without allocating while the counter runs. Its entries must also stay
  // short enough for std::string's internal buffer; the longest here, such as "pedal down", have
  // 10 characters.
  l.log.reserve(100000);
  testing_support::AllocationCounter counter;
  l.hold.set_sustain(true);
  for (std::uint64_t id = 0; id < 64; ++id) l.hold.handle_voice_event(release(id), 0, 0);
  l.hold.set_sustain(false);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
