/*
 * Checks the host's parts separately: event dispatch, voice stealing, program cost tallies,
 * splitting of target values, spectral frames and build errors. Dispatch runs against two
 * recording targets that share one log, so a case proves both which target was called and with
 * what. Most other tests compare a small table of inputs with exact results, and broken invariants
 * are checked as process deaths.
 */
#include "synth/modular_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "synth/voice_pool.h"

namespace synth {
namespace {

using Log = std::vector<std::string>;

// Records each call; starts of note 66 are refused by the target.
class RecordingTarget final : public HostEventTarget {
 public:
  // The name prefixes each log line, so two targets can write to the same log and still be told
  // apart. The log is borrowed and must outlive the target.
  RecordingTarget(const char* name, Log* log) : name_(name), log_(log) {}
  bool start(const HostEvent&, std::uint8_t note, float velocity) override {
    // Velocity is logged as its rounded step of 127 to keep the expected strings exact: 0.5 gives
    // 63.5, which rounds away from zero to 64.
    add("start " + std::to_string(note) + " v" + std::to_string(midi_step(velocity)));
    return note != 66;
  }
  bool start_with_record(const HostEvent& e, std::uint8_t note, float) override {
    // Logs the first record element in place of the velocity, which shows that the event's
    // note_record reached the target. The 9 comes from event() below.
    add("record start " + std::to_string(note) + " r" + std::to_string(e.note_record[0]));
    return true;
  }
  bool release(const HostEvent& e) override {
    add("release " + std::to_string(e.identity));
    return true;
  }
  bool update(const HostEvent& e) override {
    add("update " + std::to_string(static_cast<int>(e.kind)));
    // Refuses on purpose, so the dispatch result shows that the target's own answer is passed on.
    return false;
  }
  void hold(std::uint8_t value) override { add("hold " + std::to_string(value)); }

 private:
  static int midi_step(float v) { return static_cast<int>(std::round(v * 127.0f)); }
  void add(const std::string& s) { log_->push_back(std::string(name_) + " " + s); }
  const char* name_;
  Log* log_;
};

HostEvent event(HostEventKind kind, float velocity = 1.0f, std::uint8_t note = 60,
                std::uint64_t id = 5) {
  HostEvent e;
  e.kind = kind;
  e.velocity = velocity;
  e.note = note;
  e.identity = id;
  e.note_record[0] = 9;
  return e;
}

TEST(ModularHostDispatch, RoutesEventsToTheMonoStateOrThePool) {
  // A key counts as playable here when its entry is positive. Key 61 is 0 and must be refused,
  // while key 127 has a value of its own and accepts the clamped note 200.
  std::array<double, 128> keys{};
  keys.fill(440.0);
  keys[61] = 0.0;
  keys[127] = 1.0;
  struct Case {
    const char* name;
    bool mono;
    HostEvent event;
    DispatchResult result;
    Log seen;
  };
  // A pool start whose velocity rounds to step 0 becomes a release: 0.003 * 127 = 0.381 gives 0,
  // but 0.004 * 127 = 0.508 gives 1 and starts. That choice comes before the key check, since the
  // 0.003 case uses unplayable note 61 and is still accepted. The mono target receives velocity 0
  // as a start. A refusal by the key table returns the note, whereas a refusal by the target
  // returns 0.
  const Case cases[] = {
      {"pool start", false, event(HostEventKind::NoteStart), {true, 0}, {"pool start 60 v127"}},
      {"note above 127 clamps",
       false,
       event(HostEventKind::NoteStart, 0.5f, 200),
       {true, 0},
       {"pool start 127 v64"}},
      {"unplayable key is refused with its note",
       false,
       event(HostEventKind::NoteStart, 1.0f, 61),
       {false, 61},
       {}},
      {"a start the pool refuses",
       false,
       event(HostEventKind::NoteStart, 1.0f, 66),
       {false, 0},
       {"pool start 66 v127"}},
      {"velocity rounding to 0 releases in the pool",
       false,
       event(HostEventKind::NoteStart, 0.003f, 61),
       {true, 0},
       {"pool release 5"}},
      {"velocity 0.004 starts",
       false,
       event(HostEventKind::NoteStart, 0.004f),
       {true, 0},
       {"pool start 60 v1"}},
      {"NaN velocity releases",
       false,
       event(HostEventKind::NoteStart, NAN),
       {true, 0},
       {"pool release 5"}},
      {"mono start with velocity 0 goes to its start",
       true,
       event(HostEventKind::NoteStart, 0.0f),
       {true, 0},
       {"mono start 60 v0"}},
      {"record start",
       false,
       event(HostEventKind::NoteStartWithRecord),
       {true, 0},
       {"pool record start 60 r9"}},
      {"record start checks the key",
       true,
       event(HostEventKind::NoteStartWithRecord, 1.0f, 61),
       {false, 61},
       {}},
      {"release", true, event(HostEventKind::Release), {true, 0}, {"mono release 5"}},
      {"release with flags",
       false,
       event(HostEventKind::ReleaseWithFlags),
       {true, 0},
       {"pool release 5"}},
      {"updates are forwarded",
       false,
       event(HostEventKind::ExpressionUpdate),
       {false, 0},
       {"pool update 4"}},
      {"hold is always accepted",
       false,
       event(HostEventKind::HoldChange),
       {true, 0},
       {"pool hold 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    RecordingTarget mono("mono", &log), pool("pool", &log);
    const DispatchResult r = ModularHost::dispatch_event(c.event, 0, c.mono, keys, mono, pool);
    EXPECT_EQ(r, c.result);
    // Comparing the whole log also catches a second call or a call to the wrong target, which the
    // result alone would not show.
    EXPECT_EQ(log, c.seen);
  }
}

struct StageVoice {
  std::uint64_t busy = 0;
};

TEST(ModularHostSteal, TakesTheGreatestKeyAmongBusyVoicesLaterOnTies) {
  const std::vector<StageVoice> voices = {{1}, {0}, {1}, {1}, {1}};
  const auto busy = [](const StageVoice& v) { return v.busy != 0; };
  struct Case {
    std::vector<std::uint64_t> keys;
    std::optional<StealCandidate> start;
    std::optional<StealCandidate> chosen;
  };
  // Voice 1 has the greatest key, 9, but is idle and gets skipped. Voices 2 and 3 tie at 5, and
  // the later index 3 wins. A starting candidate with key 6 survives, while one with key 5 loses
  // the tie to voice 3. Keys of zero still yield a candidate, the last busy voice.
  const Case cases[] = {
      {{3, 9, 5, 5, 1}, std::nullopt, StealCandidate{3, 5}},  // equal keys: the later
      {{3, 9, 5, 5, 1}, StealCandidate{7, 6}, StealCandidate{7, 6}},
      {{3, 9, 5, 5, 1}, StealCandidate{7, 5}, StealCandidate{3, 5}},
      {{0, 0, 0, 0, 0}, std::nullopt, StealCandidate{4, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoicePool<StageVoice>::steal_candidate(voices, c.keys, c.start, busy), c.chosen);
  }
  // With no busy voice and no starting candidate there is nothing to steal, whatever the keys say.
  const std::vector<StageVoice> idle = {{0}, {0}};
  const std::vector<std::uint64_t> keys = {1, 2};
  EXPECT_EQ(VoicePool<StageVoice>::steal_candidate(idle, keys, std::nullopt, busy), std::nullopt);
}

TEST(ModularHostStealDeath, VoiceBeyondTheKeysIsABrokenInvariant) {
  const std::vector<StageVoice> voices = {{1}, {1}};
  // Voice 1 has no matching key. The predicate calls every voice busy, so the search reaches it
  // and must stop rather than read past the list.
  const std::vector<std::uint64_t> keys = {1};
  EXPECT_DEATH(VoicePool<StageVoice>::steal_candidate(voices, keys, std::nullopt,
                                                      [](const StageVoice&) { return true; }),
               "ordering keys");
}

TEST(ModularHostSteal, BusyMeansEnvelopeNotIdleOrSourceSounding) {
  AdsrControls c{5.0f, 150.0f, 0.7f, 250.0f};
  // A new envelope is idle, so only the source flag can make the voice busy. After the stage moves
  // to Release, the envelope alone is enough.
  AdsrLaw env(48000.0f, c, true);
  EXPECT_FALSE(envelope_or_source_busy(env, false));
  EXPECT_TRUE(envelope_or_source_busy(env, true));
  env.set_stage(AdsrStage::Release);
  EXPECT_TRUE(envelope_or_source_busy(env, false));
}

// Builds a descriptor with neutral defaults so that a table row spells out only the fields its
// kind depends on.
NodeDescriptor node(NodeKindCode kind, std::uint64_t count = 0, std::uint8_t mode = 0,
                    PhaseSourceLaw law = PhaseSourceLaw::LegacyPoint,
                    std::array<bool, 2> features = {false, false}) {
  NodeDescriptor d;
  d.kind = kind;
  d.count = count;
  d.mode = mode;
  d.law = law;
  d.features = features;
  return d;
}

TEST(ProgramTally, AddsEachKindsContribution) {
  using K = NodeKindCode;
  struct Case {
    const char* name;
    NodeDescriptor node;
    std::uint64_t work;
    // Pairs of a counter number, starting at 1, and the amount expected in it. Counters left out
    // of the list must stay at zero.
    std::vector<std::pair<int, std::uint64_t>> counters;
  };
  // Where a count matters it can go to more than one counter in full: additive with 12 adds 12 to
  // both 9 and 10. The law can also choose the counters: a wavetable under Moment20 fills 6, 7 and
  // 8, under Reconstructed20 only 5. A mixer's count of 9 adds nothing.
  const Case cases[] = {
      {"oscillator, both features", node(K::Oscillator, 0, 0, {}, {true, true}), 2, {}},
      {"sync mode 1", node(K::SyncOscillator, 0, 1), 34, {}},
      {"sync mode 0", node(K::SyncOscillator, 0, 0), 18, {}},
      {"multi-wave mode 1", node(K::MultiWaveOscillator, 0, 1), 121, {}},
      {"multi-wave mode 2", node(K::MultiWaveOscillator, 0, 2), 57, {}},
      {"wavefolder", node(K::Wavefolder), 16, {}},
      {"comb", node(K::CombResonator), 32, {}},
      {"unison", node(K::Unison, 7), 0, {{14, 7}}},
      {"fm with a law", node(K::FmOperator, 0, 0, PhaseSourceLaw::Moment20), 3878, {{4, 32}}},
      {"fm legacy", node(K::FmOperator), 0, {{4, 1}}},
      {"additive", node(K::Additive, 12), 0, {{9, 12}, {10, 12}}},
      {"wavetable moment law",
       node(K::Wavetable, 0, 0, PhaseSourceLaw::Moment20),
       0,
       {{6, 1}, {7, 16385}, {8, 81921}}},
      {"wavetable other law",
       node(K::Wavetable, 0, 0, PhaseSourceLaw::Reconstructed20),
       0,
       {{5, 1}}},
      {"lfo with feature", node(K::Lfo, 0, 0, {}, {true, false}), 1, {}},
      {"envelope", node(K::Envelope, 0, 0, {}, {true, false}), 1, {{10, 1}}},
      {"filter", node(K::Filter), 0, {{2, 1}}},
      {"svf", node(K::StateVariableFilter), 8, {{2, 1}}},
      {"ladder", node(K::LadderFilter), 0, {{3, 1}}},
      {"filter bank", node(K::FilterBank), 0, {{2, 28}}},
      {"noise", node(K::Noise), 0, {{16, 1}}},
      {"colored noise", node(K::ColoredNoise, 32), 0, {{16, 33}}},
      {"physical noise", node(K::PhysicalNoise, 8), 0, {{16, 17}}},
      {"sample-hold bank", node(K::SampleHoldBank, 4), 29, {}},
      {"trigger delay", node(K::TriggerDelay, 3), 47, {}},
      {"slew", node(K::Slew), 0, {{15, 1}}},
      {"clock", node(K::MusicalClock), 8, {}},
      {"switch", node(K::SequentialSwitch, 5), 5, {}},
      {"sequencer", node(K::ControlSequencer, 8), 64, {}},
      {"unit delay", node(K::UnitDelay), 1, {}},
      {"contour", node(K::ContourEnvelope), 0, {{10, 1}}},
      {"function generator", node(K::FunctionGenerator, 6), 0, {{10, 6}}},
      {"spectral morph", node(K::SpectralMorph, 3), 0, {{9, 3}, {10, 3}, {11, 3}}},
      {"sample player", node(K::SamplePlayer), 0, {{12, 2}}},
      {"granular", node(K::Granular, 16), 0, {{10, 16}, {12, 16}, {13, 16}}},
      {"mixer adds nothing", node(K::Mixer, 9), 0, {}},
      {"output adds nothing", node(K::Output), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramTally t;
    // Starting above zero shows that add_node adds to the work already there instead of
    // overwriting it.
    t.work = 10;  // the node count
    t.add_node(c.node);
    EXPECT_EQ(t.work, 10 + c.work);
    std::array<std::uint64_t, 16> expected{};
    for (const auto& [n, v] : c.counters) expected[n - 1] = v;
    EXPECT_EQ(t.counters, expected);
  }
}

TEST(TargetLayout, SplitsThePairsPerTarget) {
  const std::vector<std::pair<char, std::size_t>> targets = {{'a', 2}, {'b', 0}, {'c', 3}};
  const std::vector<std::pair<int, double>> pairs = {{0, 1.5}, {1, 2.5}, {2, 3.5},
                                                     {3, 4.5}, {4, 5.5}, {5, 6.5}};
  // Pairs are handed out in order: a takes the first two, b none, c the next three. The sixth
  // pair, 6.5, is left over and that is accepted; only a shortage is fatal.
  const auto groups = TargetLayout::group_values<char, int>(targets, pairs);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].values, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(groups[0].data, 'a');
  EXPECT_TRUE(groups[1].values.empty());
  EXPECT_EQ(groups[2].values, (std::vector<double>{3.5, 4.5, 5.5}));
  EXPECT_EQ(groups[2].count, 3u);
}

TEST(TargetLayoutDeath, MoreValuesThanPairsAborts) {
  // The targets ask for 2 + 2 = 4 values and only 3 pairs exist, so the second target runs out.
  const std::vector<std::pair<char, std::size_t>> targets = {{'a', 2}, {'b', 2}};
  const std::vector<std::pair<int, double>> pairs = {{0, 1.0}, {1, 2.0}, {2, 3.0}};
  EXPECT_DEATH((TargetLayout::group_values<char, int>(targets, pairs)), "more values");
}

TEST(SpectralFrames, EachFrameIsTransformedWithAZeroImaginaryPart) {
  const fft::PreparedFft plan(8);
  // The first frame is a unit impulse, whose transform is 1 in every bin with no imaginary part.
  // The second is filled with one cosine cycle over 8 samples, which puts 8 / 2 = 4 in bin 1 and
  // in its mirror, bin 7. These values also fix the transform as unscaled.
  std::vector<std::vector<float>> frames = {{1, 0, 0, 0, 0, 0, 0, 0}, {}};
  for (int i = 0; i < 8; ++i) frames[1].push_back(std::cos(2.0f * 3.14159265f * i / 8.0f));
  const std::vector<SpectralFrame> out = SpectralFrames::transform(frames, plan);
  ASSERT_EQ(out.size(), 2u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(out[0].re[k], 1.0f);
    EXPECT_FLOAT_EQ(out[0].im[k], 0.0f);
  }
  EXPECT_NEAR(out[1].re[1], 4.0f, 1e-5f);
  EXPECT_NEAR(out[1].re[7], 4.0f, 1e-5f);
  EXPECT_NEAR(out[1].re[2], 0.0f, 1e-5f);
  EXPECT_EQ(out[1].im.size(), 8u);
}

TEST(SpectralFramesDeath, AFrameOfAnotherLengthStops) {
  const fft::PreparedFft plan(8);
  const std::vector<std::vector<float>> frames = {{1, 2, 3}};
  // The empty pattern matches any message, so only the death itself is required.
  EXPECT_DEATH(SpectralFrames::transform(frames, plan), "");
}

TEST(BuildError, MessageKeepsItsOwnCopy) {
  std::string text = "node 3: unknown port";
  const BuildError e = BuildError::message(text);
  // Changing the source after the error was made would show through if the error merely referred
  // to the caller's string.
  text[0] = 'X';
  EXPECT_EQ(e.kind, BuildError::Kind::Message);
  EXPECT_EQ(e.text, "node 3: unknown port");
}

}  // namespace
}  // namespace synth
