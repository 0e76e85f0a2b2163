/*
 * Checks a voice bank of fake voices in its polyphonic and monophonic modes: twin matching,
 * checkpoint copies, cold frames, transport, storage sizes, queries, mappings and broadcasts. The
 * fake voices carry plain marker values, so a test can tell from a voice whether a copy reached
 * it. Polyphonic banks are played through their pool and monophonic ones through `mono()`, while
 * some tests set voice states directly. Copies need twins of one topology, and the death tests pin
 * the message given when that rule is broken. The last test covers the printed forms of storage
 * errors and the limits of a resource pool.
 */
#include "synth/voice_bank.h"

#include <gtest/gtest.h>

#include <limits>

#include "fake_modular_voice.h"
#include "synth/instrument.h"

namespace synth {
namespace {

using testing_voice::FakeVoice;
using Bank = VoiceBank<FakeVoice>;

// Each voice starts with its own index as `node_value`, so an untouched voice reads `i` and any
// other number shows that something was written or copied there.
Bank poly(std::size_t n, int program = 1, std::uint32_t factor = 1) {
  return Bank::create(BankSpec::poly(n), [&](std::size_t i) {
    FakeVoice v;
    v.program = program;
    v.factor = factor;
    v.node_value = static_cast<int>(i);
    return v;
  });
}
Bank mono(int program = 1) {
  return Bank::create(BankSpec::monophonic(MonoControls{}), [&](std::size_t) {
    FakeVoice v;
    v.program = program;
    return v;
  });
}

void play(Bank& b, std::uint8_t note) {
  b.pool().note_on(note, [](FakeVoice& v) { v.start(MonoVoiceStart{}); });
}

// A capture into a frame twin; `sound_first` starts voice 0 first.
void capture(Bank a, Bank frame, bool sound_first) {
  if (sound_first) play(a, 60);
  std::array<bool, 64> sounding{};
  a.capture_cold_frame(frame, sounding, false);
}

// Voice count, program, factor and mode must all agree. A mono bank and `poly(1)` each hold one
// voice and still do not match.
TEST(VoiceBank, TwinsMatchOnlyWithTheSameTopology) {
  EXPECT_TRUE(poly(8).matches(poly(8)));
  EXPECT_FALSE(poly(8).matches(poly(7)));
  EXPECT_FALSE(poly(8).matches(poly(8, 2)));
  EXPECT_FALSE(poly(8).matches(poly(8, 1, 2)));
  EXPECT_FALSE(mono().matches(poly(1)));
  EXPECT_FALSE(poly(1).matches(mono()));
  EXPECT_TRUE(mono().matches(mono()));
  EXPECT_FALSE(mono().matches(mono(3)));
}

TEST(VoiceBank, CheckpointCopiesVoicesAndBookkeeping) {
  Bank a = poly(4);
  Bank b = poly(4);
  play(b, 60);
  play(b, 62);
  // The pedal goes down before the key goes up, so voice 0 stays gated while its key is no longer
  // down. The copy must carry both halves of that state: the gate in the voice and the hold in the
  // pool.
  b.pool().set_sustain(true);
  b.pool().note_off(60);
  // Voice 1 of `a` was built with the value 1, so 42 can only arrive through the copy.
  b.voice(1).node_value = 42;
  a.copy_state_from(b);
  EXPECT_EQ(a.voice(1).node_value, 42);
  EXPECT_TRUE(a.voice(0).key_gated());
  EXPECT_TRUE(a.pool().sustain());
  EXPECT_EQ(a.pool().clock(), b.pool().clock());
  EXPECT_EQ(std::vector<std::uint8_t>(a.pool().notes().begin(), a.pool().notes().end()),
            std::vector<std::uint8_t>(b.pool().notes().begin(), b.pool().notes().end()));
  EXPECT_FALSE(a.pool().holds()[0].key_down);

  Bank m = mono();
  Bank t = mono();
  t.mono().note_on(60, 0.0f, 0.5f);
  t.mono().set_sustain(true);
  m.copy_state_from(t);
  EXPECT_EQ(m.mono().current_note(), 60);
  EXPECT_EQ(m.mono().held().count(), 1u);
  EXPECT_TRUE(m.mono().sustain());
  EXPECT_TRUE(m.is_note_active(60));
}

// GoogleTest runs each death statement in a child process and matches the text against its stderr,
// so the banks are built inside the statement and the abort does not end the test run.
TEST(VoiceBankDeath, BrokenCheckpointInvariantsAbort) {
  EXPECT_DEATH(
      {
        Bank a = poly(8);
        a.copy_state_from(poly(7));
      },
      "checkpoint voice counts must match");
  EXPECT_DEATH(
      {
        Bank a = mono();
        a.copy_state_from(poly(1));
      },
      "checkpoint bank modes must match");
  // Count and mode agree here and only the program differs, which takes the copy past the first
  // two checks to the per-voice one.
  EXPECT_DEATH(
      {
        Bank a = poly(2);
        a.copy_state_from(poly(2, 5));
      },
      "all voices admitted before copying any state");
  EXPECT_DEATH(capture(poly(3), poly(2), false), "cold frame voice counts");
  EXPECT_DEATH(
      capture(poly(1), mono(), false),
      "internal error: entered unreachable code: cold frame twins retain one bank topology");
  // Voice 0 is started first so that there is a sounding voice to copy into a twin whose program
  // differs.
  EXPECT_DEATH(capture(poly(1), poly(1, 9), true), "private frame twins retain exact resources");
  // One record for two voices: voice 1 has none.
  EXPECT_DEATH(
      {
        Bank a = poly(2);
        const int records[] = {1};
        a.install_voice_mappings(std::span<const int>(records));
      },
      "preflighted mapping voice");
  // The count starts at 2^63 - 1, so a single further reference aborts, long before the 64-bit
  // counter itself could wrap.
  EXPECT_DEATH(
      {
        std::atomic<std::uint64_t> refs{(std::uint64_t{1} << 63) - 1};
        retain_shared_reference(refs);
      },
      "shared strong-reference count overflow");
}

TEST(VoiceBank, ColdFrameKeepsExactlyTheSoundingVoices) {
  for (bool copy_windows : {false, true}) {
    Bank a = poly(8);
    // The twin's voices hold their indices 0 to 7 and the live voices are set to 100 to 107, so
    // the two sets cannot be confused.
    ColdFrame<FakeVoice> frame{poly(8), {}, copy_windows};
    // The states are set on the voices without a note going through the pool, so the capture has
    // to find the sounding ones by asking the voices.
    for (std::size_t i : {1u, 4u, 6u}) a.voice(i).state = FakeVoice::Gated;
    for (std::size_t i = 0; i < 8; ++i) {
      a.voice(i).node_value = 100 + static_cast<int>(i);
      a.voice(i).window.beat_position = static_cast<double>(i);
    }
    a.capture_cold_frame(frame);
    int copied = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const bool s = i == 1 || i == 4 || i == 6;
      EXPECT_EQ(frame.sounding[i], s);
      // Counts voices copied whole. The total must be 3 even when `copy_windows` is on, because
      // the silent voices then give up only their window.
      copied += frame.twin.voice(i).copies_in;
      EXPECT_EQ(frame.twin.voice(i).node_value,
                s ? 100 + static_cast<int>(i) : static_cast<int>(i));
      EXPECT_EQ(frame.twin.voice(i).window.beat_position,
                s || copy_windows ? static_cast<double>(i) : 0.0);
    }
    EXPECT_EQ(copied, 3);
    // Render ahead, then restore.
    for (std::size_t i = 0; i < 8; ++i) {
      // Neither -1 nor 99 occurs in the frame, so whatever still reads so afterwards was left
      // alone by the restore. Silent voice 2 keeps -1 in both rounds, and its beat position
      // returns to 2 only when windows were copied.
      a.voice(i).node_value = -1;
      a.voice(i).window.beat_position = 99.0;
    }
    a.restore_cold_frame(frame);
    for (std::size_t i = 0; i < 8; ++i) {
      const bool s = i == 1 || i == 4 || i == 6;
      EXPECT_EQ(a.voice(i).node_value, s ? 100 + static_cast<int>(i) : -1) << i;
      EXPECT_EQ(a.voice(i).window.beat_position, s || copy_windows ? static_cast<double>(i) : 99.0);
    }
  }
}

TEST(VoiceBank, TransportScalesByTheOversamplingFactor) {
  struct Case {
    unsigned __int128 position;
    std::uint8_t quality;
    unsigned __int128 scaled;
    double beats;
    double rate;
  };
  const unsigned __int128 big = static_cast<unsigned __int128>(1) << 127;
  // Quality 2 multiplies position and rate by 4. At quality 1, 2^127 doubles to 2^128, which wraps
  // to 0 in 128 bits, so the beats take over the 2^127 frames lost from the position. One frame
  // less doubles to 2^128 - 2, which still fits, and the beats stay at 2.
  const Case cases[] = {
      {1000, 0, 1000, 2.0, 48000.0},
      {1000, 2, 4000, 2.0, 192000.0},
      {big, 1, 0, 2.0 + static_cast<double>(big) * 120.0 / (60.0 * 48000.0), 96000.0},
      {big - 1, 1, (big - 1) * 2, 2.0, 96000.0},
  };
  for (const Case& c : cases) {
    Bank b = poly(2, 1, oversampling_factor(c.quality));
    b.set_transport({c.position, 2.0, 120.0, 48000.0, 1});
    for (std::size_t i = 0; i < 2; ++i) {
      const TransportWindow& w = b.voice(i).window;
      EXPECT_TRUE(w.frame_position == c.scaled);
      EXPECT_EQ(w.beat_position, c.beats);
      EXPECT_EQ(w.internal_rate, c.rate);
      EXPECT_EQ(w.tempo, 120.0);
      EXPECT_EQ(w.playing, 1u);
    }
  }
}

TEST(VoiceBank, StorageSize) {
  const auto m = Bank::storage_size(BankSpec::monophonic({}));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (dsp::StorageSize{sizeof(MonoVoiceState<FakeVoice>), 1}));
  const auto p = Bank::storage_size(BankSpec::poly(8));
  ASSERT_TRUE(p);
  // A polyphonic bank pays per voice for the voice and four bookkeeping entries, each kind in its
  // own array, hence five allocations.
  EXPECT_EQ(p->bytes, 8 * (sizeof(FakeVoice) + 1 + sizeof(std::optional<std::uint64_t>) + 8 +
                           sizeof(HoldRecord)));
  EXPECT_EQ(p->allocations, 5u);
  // An empty voice array takes no allocation, so only the four bookkeeping arrays are counted.
  BankSpec no_voices = BankSpec::poly(0);
  no_voices.bookkeeping = {1, 1, 1, 1};
  EXPECT_EQ(Bank::storage_size(no_voices)->allocations, 4u);
  BankSpec huge = BankSpec::poly(1);
  huge.bookkeeping[0] = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(Bank::storage_size(huge).error(), dsp::StorageLayoutError::CapacityOverflow);
  // 2^63 - 1 voices times the size of one voice exceeds 64 bits; the result must be an error, not
  // a wrapped small size.
  BankSpec huge_voices = BankSpec::poly(std::numeric_limits<std::uint64_t>::max() / 2);
  EXPECT_EQ(Bank::storage_size(huge_voices).error(), dsp::StorageLayoutError::CapacityOverflow);
}

TEST(VoiceBank, MonoQueries) {
  Bank b = mono();
  EXPECT_FALSE(b.find_voice({VoiceQueryKind::Newest, 0, 0}));
  b.mono().start_identified({{}, 9, 0.0f, 0.5f, 64}, {});
  EXPECT_TRUE(b.is_identity_active(9));
  EXPECT_FALSE(b.is_note_active(64));  // identified, not started by note
  const auto view = b.find_voice({VoiceQueryKind::ByIdentity, 0, 9});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->identity, 9u);
  EXPECT_EQ(view->note, 64);
  EXPECT_FALSE(view->released);
  // A mono bank has one voice, at index 0, so index 1 finds nothing.
  EXPECT_FALSE(b.find_voice({VoiceQueryKind::ByIndex, 1, 0}));
  EXPECT_TRUE(b.find_voice({VoiceQueryKind::ByIndex, 0, 0}));
  // The pedal is down when everything is released, so this also checks that `release_all` lifts
  // it. The voice is still found afterwards, marked released, as releasing does not silence it.
  b.mono().set_sustain(true);
  b.release_all();
  EXPECT_EQ(b.mono().held().count(), 0u);
  EXPECT_FALSE(b.mono().sustain());
  EXPECT_FALSE(b.voice(0).key_gated());
  EXPECT_TRUE(b.find_voice({VoiceQueryKind::Newest, 0, 0})->released);
}

TEST(VoiceBank, Mappings) {
  Bank b = poly(3);
  // One record more than there are voices. The 6 at the end belongs to no voice, so it must not
  // spoil the match below.
  const int records[] = {5, 5, 5, 6};
  b.install_voice_mappings(std::span<const int>(records));
  EXPECT_EQ(b.voice(2).mapping, 5);
  EXPECT_TRUE(b.mapping_matches(std::span<const int>(records), 5));
  const int other[] = {5, 6, 5};
  EXPECT_FALSE(b.mapping_matches(std::span<const int>(other), 5));
  // Only the first record counts for the single mono voice, so the 6 at index 1 that fails the
  // polyphonic bank is ignored.
  Bank m = mono();
  EXPECT_TRUE(m.mapping_matches(std::span<const int>(other), 5));
}

TEST(VoiceBank, Broadcasts) {
  // A bank without voices must accept both broadcasts.
  Bank empty = poly(0);
  empty.apply_expression({1.0f, 1.0f, 1.0f, 1.0f});
  empty.apply_voice_settings({});

  Bank b = poly(3);
  // Voice 1 is put in its release stage so that the settings broadcast can be seen to change the
  // envelope's controls without restarting it.
  b.voice(1).envelope().set_stage(AdsrStage::Release);
  b.apply_expression({12.0f, 0.5f, 0.0f, 1.0f});
  for (std::size_t i = 0; i < 3; ++i) {
    const VoiceBroadcastState& s = b.voice(i).broadcast;
    EXPECT_EQ(s.expression_lanes_32, (std::array<float, 4>{12.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(s.expression_lanes_64, (std::array<double, 4>{12.0, 0.5, 0.0, 1.0}));
  }
  // A NaN is held back lane by lane: lane 0 keeps its earlier 12 in the lane copies while lane 1
  // moves to 0.25. The raw `expression` does store the NaN.
  b.apply_expression({NAN, 0.25f, 0.0f, 1.0f});
  EXPECT_EQ(b.voice(0).broadcast.expression_lanes_32[0], 12.0f);
  EXPECT_EQ(b.voice(0).broadcast.expression_lanes_64[1], 0.25);
  EXPECT_TRUE(std::isnan(b.voice(0).broadcast.expression[0]));

  // A NaN attack becomes 5 ms and a gain of 9 is limited to 4; the other four values are in range
  // and pass unchanged.
  const PatchVoiceSettings s = PatchVoiceSettings::sanitized({NAN, 10.0f, 0.5f, 40.0f, 0.3f, 9.0f});
  EXPECT_EQ(s.attack_ms, 5.0f);
  EXPECT_EQ(s.voice_gain, 4.0f);
  b.apply_voice_settings(s);
  for (std::size_t i = 0; i < 3; ++i) {
    const FakeVoice& v = b.voice(i);
    EXPECT_EQ(v.broadcast.envelope_copy, (std::array<float, 4>{5.0f, 10.0f, 0.5f, 40.0f}));
    EXPECT_EQ(v.broadcast.level_copy, (std::array<float, 2>{0.3f, 4.0f}));
    EXPECT_EQ(v.broadcast.velocity_amount, 0.3f);
    EXPECT_EQ(v.broadcast.voice_gain, 4.0f);
  }
  EXPECT_EQ(b.voice(1).env.stage(), AdsrStage::Release);
  EXPECT_EQ(std::get<AdsrLaw32>(b.voice(1).env.law).controls[3], 40.0f);
  EXPECT_EQ(b.voice(0).env.stage(), AdsrStage::Idle);
}

// The storage and admission values print in one form.
TEST(StorageErrors, TextForms) {
  EXPECT_EQ(dsp::debug_text(dsp::StorageSize{4096, 3}),
            "StorageSize { bytes: 4096, allocations: 3 }");
  EXPECT_EQ(
      dsp::debug_text(dsp::ResourceError::of_layout(dsp::StorageLayoutError::CapacityOverflow)),
      "Layout(CapacityOverflow)");
  EXPECT_EQ(debug_text(Incompatible{}), "Incompatible");
  InstrumentBuildError unsupported;
  EXPECT_EQ(debug_text(unsupported), "UnsupportedInstrument");

  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // With the byte limit at the largest 64-bit value, max - 5 plus 6 cannot be represented. That is
  // reported as an overflow, not as an exceeded limit.
  dsp::ResourcePool pool({max, 10});
  auto first = pool.reserve(max - 5, 1);
  ASSERT_TRUE(first);
  const auto overflow = pool.reserve(6, 1);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error(),
            dsp::ResourceError::of_layout(dsp::StorageLayoutError::CapacityOverflow));

  dsp::ResourcePool small({100, 2});
  auto held = small.reserve(60, 1);
  // 60 + 40 bytes in two allocations meets both limits exactly and is accepted.
  auto exact = small.reserve(40, 1);
  EXPECT_TRUE(exact);
  // Overwriting the reservation gives its 40 bytes back. `held` still keeps 60, so 41 more would
  // make 101 and is refused on bytes, although the allocation count would fit.
  exact = dsp::SynthesisReservation{};
  const auto over = small.reserve(41, 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(dsp::debug_text(over.error()),
            "LimitExceeded { required: StorageSize { bytes: 41, allocations: 1 }, retained: "
            "StorageSize { bytes: 60, allocations: 1 }, limits: ResourceLimits { maximum_bytes: "
            "100, maximum_allocations: 2 } }");
}

}  // namespace
}  // namespace synth
