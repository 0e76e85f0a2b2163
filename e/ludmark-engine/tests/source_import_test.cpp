// Draining source streams: the format and packet checks every drain shares, the
// import budget at its exact edge, cancellation, and the frame, automation and
// slot helpers of the render services.

#include "ludmark/service/source_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "codec/wav_export.h"
#include "testing/temp_dir.h"

namespace {

using ludmark::AutomationEntry;
using ludmark::AutomationList;
using ludmark::EngineError;
using ludmark::PcmSourceStream;
using ludmark::SourceFormat;
using ludmark::SourcePacket;

// Six rows of the refusal table share this text, so the message alone does not tell which packet
// check failed.
constexpr const char* kBadPacket =
    "invalid input: source decoder produced an invalid or discontinuous PCM packet";

// Samples are interleaved, while first_frame counts frames. A stereo packet of 6 samples starting
// at 0 must therefore be followed by one starting at 3.
struct FakePacket {
  std::vector<float> samples;
  std::uint64_t first_frame;
};

// Hands out its packets in order; counts how many were asked for.
class FakeStream final : public PcmSourceStream {
 public:
  // The name and the 96000 are fixed here so that the import test can find them unchanged in the
  // returned format, although its packets carry only 5 frames.
  FakeStream(std::uint64_t channels, std::uint32_t rate, std::vector<FakePacket> packets)
      : format_{channels, rate, "take 3", 96000}, packets_(std::move(packets)) {}
  SourceFormat format() const override { return format_; }
  // The count rises before the end check, so the call that reports the end of the stream is
  // counted too. The hook runs before the packet is handed over, so a token cancelled in it is
  // already cancelled when the drain receives that packet.
  std::expected<std::optional<SourcePacket>, EngineError> next_packet() override {
    ++reads;
    if (on_read) on_read();
    if (next_ == packets_.size()) return std::optional<SourcePacket>();
    const FakePacket& p = packets_[next_++];
    return std::optional<SourcePacket>(SourcePacket{p.samples, p.first_frame});
  }
  int reads = 0;
  std::function<void()> on_read;

 private:
  SourceFormat format_;
  std::vector<FakePacket> packets_;
  std::size_t next_ = 0;
};

// Gives neighbouring samples different finite values, so swapped or lost samples show up in a
// comparison; ramp(4, 0.5f) is about 0.5, 0.501, 0.502, 0.503.
std::vector<float> ramp(std::size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = from + 0.001f * static_cast<float>(i);
  return v;
}

TEST(SourceDrains, RefuseBadFormatsAndPacketsAlike) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::uint64_t channels;
    std::uint32_t rate;
    std::vector<FakePacket> packets;
    std::string text;
    int reads;  // packets asked for before the failure
  };
  // Format rows expect 0 reads because the format is refused before any packet is asked for. In
  // the gap row, 4 stereo samples are 2 frames, so the next packet would have to start at 2, not
  // 3. Three samples over two channels make one and a half frames.
  const Case cases[] = {
      {"three channels",
       3,
       48000,
       {{ramp(6), 0}},
       "invalid input: source must be mono or stereo at 8000 to 192000 Hz",
       0},
      {"7999 Hz",
       1,
       7999,
       {{ramp(6), 0}},
       "invalid input: source must be mono or stereo at 8000 to 192000 Hz",
       0},
      {"192001 Hz",
       2,
       192001,
       {{ramp(6), 0}},
       "invalid input: source must be mono or stereo at 8000 to 192000 Hz",
       0},
      {"empty", 2, 48000, {}, "invalid input: source has no audio frames", 1},
      {"first frame skipped", 2, 48000, {{ramp(4), 1}}, kBadPacket, 1},
      {"gap after a packet", 2, 48000, {{ramp(4), 0}, {ramp(4), 3}}, kBadPacket, 2},
      {"half a stereo frame", 2, 48000, {{ramp(3), 0}}, kBadPacket, 1},
      {"empty packet", 1, 48000, {{{}, 0}}, kBadPacket, 1},
      {"NaN sample", 2, 48000, {{{0.1f, nan, 0.2f, 0.3f}, 0}}, kBadPacket, 1},
      {"infinite sample", 1, 48000, {{{std::numeric_limits<float>::infinity()}, 0}}, kBadPacket, 1},
  };
  pcm::CancelToken token;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStream collect(c.channels, c.rate, c.packets);
    // The budget of 1048576 bytes is far above what any row holds, so the import limit cannot be
    // the cause of a refusal here.
    auto imported = ludmark::import_source(collect, 1 << 20, token);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().text(), c.text);
    EXPECT_EQ(collect.reads, c.reads);

    // A stream only moves forward, so the second drain needs a fresh one built from the same row.
    FakeStream count(c.channels, c.rate, c.packets);
    auto counted = ludmark::drain_source_count(count, token);
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.error().text(), c.text);
  }
}

TEST(SourceDrains, ImportKeepsTheSamplesAndTheDescription) {
  // In stereo these are 3 and 2 frames, which is why the second packet starts at frame 3 in the
  // streams below.
  const auto a = ramp(6), b = ramp(4, 0.5f);
  FakeStream stream(2, 44100, {{a, 0}, {b, 3}});
  pcm::CancelToken token;
  std::vector<std::uint64_t> progress;
  auto imported = ludmark::import_source_reporting(
      stream, 1 << 20, token, [&](const SourceFormat& f, std::uint64_t frames) {
        EXPECT_EQ(f.name, "take 3");
        progress.push_back(frames);
      });
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->format, (SourceFormat{2, 44100, "take 3", 96000}));
  std::vector<float> all = a;
  all.insert(all.end(), b.begin(), b.end());
  EXPECT_EQ(imported->audio, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), all, 44100));
  // The callback gets the running total after each packet, 3 and then 3 + 2, not the size of the
  // packet.
  EXPECT_EQ(progress, (std::vector<std::uint64_t>{3, 5}));

  // The same samples are valid in one channel, and 8000 Hz is the lowest rate accepted.
  FakeStream mono(1, 8000, {{a, 0}});
  auto one = ludmark::import_source(mono, 1 << 20, token);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->audio.layout.is_mono());

  FakeStream count(2, 44100, {{a, 0}, {b, 3}});
  auto counted = ludmark::drain_source_count(count, token);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->frames, 5u);

  FakeStream levels_stream(2, 44100, {{a, 0}, {b, 3}});
  pcm::LevelAccumulator levels(5, 5, 2);
  auto levelled = ludmark::drain_source_levels(levels_stream, levels, token);
  ASSERT_TRUE(levelled);
  EXPECT_EQ(levelled->frames, 5u);
  const auto pyramid = std::move(levels).finish();
  (void)pyramid;
}

TEST(SourceDrains, BudgetOfFourNBytesHoldsExactlyNSamples) {
  // Packets of 5, 5 and 2 mono samples: a budget of 48 bytes holds all 12.
  for (std::uint64_t n : {12u, 11u}) {
    SCOPED_TRACE(n);
    FakeStream stream(1, 48000, {{ramp(5), 0}, {ramp(5), 5}, {ramp(2), 10}});
    pcm::CancelToken token;
    std::vector<float> store;
    // At 4 bytes a sample the budgets are 48 and 44 bytes. With 44, the first two packets fit at
    // 40 bytes and the third raises the need to 48, the figure the error reports.
    auto r = ludmark::drain_source_collect(stream, store, 4 * n, token);
    if (n == 12) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(store.size(), 12u);
      // Capacity is checked as well as size, because the budget bounds memory held. A vector that
      // doubled from 10 samples would reserve 20, or 80 bytes, for the last 2.
      EXPECT_LE(store.capacity(), 12u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), EngineError::Kind::ImportLimit);
      EXPECT_EQ(r.error().text(),
                "decoded audio needs 48 PCM bytes, configured import limit is 44");
      EXPECT_TRUE(store.empty());
      // A refused import must give its memory back; clearing the vector alone would leave the
      // capacity in place.
      EXPECT_EQ(store.capacity(), 0u);
    }
  }
}

TEST(SourceDrains, CancellationStopsEveryDrain) {
  // Cancelled before the call: no packet is read. Cancelled during the first
  // read: collecting stops after appending it, counting before the next.
  for (bool before : {true, false}) {
    SCOPED_TRACE(before);
    pcm::CancelToken collect_token;
    if (before) collect_token.cancel();
    // The second packet gives the drain something to go on to, so a count of 1 shows that it
    // stopped instead of running out of input.
    FakeStream collect(1, 48000, {{ramp(4), 0}, {ramp(4), 4}});
    collect.on_read = [&] { collect_token.cancel(); };
    auto r = ludmark::import_source(collect, 1 << 20, collect_token);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "operation cancelled");
    EXPECT_EQ(collect.reads, before ? 0 : 1);

    // Counting needs its own token, since the first one is cancelled by now in both rounds.
    pcm::CancelToken count_token;
    if (before) count_token.cancel();
    FakeStream count(1, 48000, {{ramp(4), 0}, {ramp(4), 4}});
    count.on_read = [&] { count_token.cancel(); };
    auto c = ludmark::drain_source_count(count, count_token);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().kind(), EngineError::Kind::Cancelled);
    EXPECT_EQ(count.reads, before ? 0 : 1);
  }
}

TEST(ScaleFramesByRate, RoundsHalvesAwayAndRefusesBadInput) {
  struct Case {
    std::int64_t offset;
    std::uint32_t from, to;
    std::optional<__int128> expected;  // none: invalid input
  };
  // The result is offset * to / from, rounded to the nearest frame: -3 * 44100 / 48000 is -2.75625
  // and gives -3, where truncation would give -2. Results may pass the 64-bit signed range, as the
  // doubled maximum does, but three times the maximum is refused.
  const Case cases[] = {
      {-3, 48000, 44100, -3},  // 2.75625
      {1, 2, 1, 1},            // 0.5 rounds up
      {-1, 2, 1, -1},          // and down when negative
      {1, 3, 1, 0},
      {0, 48000, 44100, 0},
      {std::numeric_limits<std::int64_t>::min(), 1, 1,
       static_cast<__int128>(std::numeric_limits<std::int64_t>::min())},
      {std::numeric_limits<std::int64_t>::max(), 1, 2,
       static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) * 2},
      {std::numeric_limits<std::int64_t>::max(), 1, 3, std::nullopt},
      {5, 0, 44100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.from));
    auto r = ludmark::scale_frames_by_rate(c.offset, c.from, c.to);
    if (c.expected) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_TRUE(*r == *c.expected);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), EngineError::Kind::InvalidInput);
    }
  }
  // The table checks only the error kind, which both refusals share; the texts tell a zero source
  // rate from an overflow.
  EXPECT_EQ(ludmark::scale_frames_by_rate(1, 0, 1).error().text(),
            "invalid input: harmony offset has no source rate");
  EXPECT_EQ(
      ludmark::scale_frames_by_rate(std::numeric_limits<std::int64_t>::max(), 1, 3).error().text(),
      "invalid input: harmony offset exceeds the mix clock");
}

TEST(Automation, ValuesAndChangedSpans) {
  // Each entry covers its start but not its end, and frames outside the entries take the default.
  // Frame 10 thus reads 1 and frame 20 is back at 0.
  const AutomationList old_list{{{10, 20, {1, 1, 1}}, {30, 40, {2, 2, 2}}}, {0, 0, 0}};
  EXPECT_EQ(ludmark::automation_value_at(old_list, 9), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(ludmark::automation_value_at(old_list, 10), (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(ludmark::automation_value_at(old_list, 20), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(ludmark::automation_value_at(old_list, 39), (std::array<float, 3>{2, 2, 2}));
  EXPECT_EQ(ludmark::automation_value_at(old_list, 40), (std::array<float, 3>{0, 0, 0}));

  using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(ludmark::changed_automation_spans(old_list, old_list), Spans{});
  // The second entry moves and changes one value; the first stays.
  const AutomationList moved{{{10, 20, {1, 1, 1}}, {25, 40, {2, 2, 3}}}, {0, 0, 0}};
  // Spans are cut at the bounds of both lists and touching ones stay separate. From 25 to 30 the
  // default gives way to the moved entry; from 30 to 40 only the third value differs, 2 against 3.
  EXPECT_EQ(ludmark::changed_automation_spans(old_list, moved), (Spans{{25, 30}, {30, 40}}));
  // Only the default differs: the gaps between and around the entries' bounds.
  AutomationList other_default = old_list;
  other_default.default_values = {0, 0.5f, 0};
  // Entries hide the default from 10 to 20 and from 30 to 40, which leaves 20 to 30. The frames
  // before 10 and from 40 on yield no span.
  EXPECT_EQ(ludmark::changed_automation_spans(old_list, other_default), (Spans{{20, 30}}));
  // -0 and 0 are different bits but the same value: the lists differ, no span does.
  AutomationList negative_zero = old_list;
  negative_zero.default_values = {-0.0f, 0, 0};
  EXPECT_EQ(ludmark::changed_automation_spans(old_list, negative_zero), Spans{});
}

TEST(LabelledEntries, SlotsSkipNineAndWrapAtFifteen) {
  std::vector<ludmark::LabelledEntry<int>> list;
  // An entry with an empty label is not added and uses up no slot.
  ludmark::push_labelled_entry(list, "", 99);
  EXPECT_TRUE(list.empty());
  // Slots 0 to 15 without 9 make 15 distinct values, so the entries at index 15 and 16 get 0 and 1
  // again. A slot therefore does not identify an entry once the list is longer than 15.
  for (int i = 0; i < 17; ++i) ludmark::push_labelled_entry(list, "v" + std::to_string(i), i);
  std::vector<int> slots;
  for (const auto& e : list) slots.push_back(e.slot);
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 1}));
  EXPECT_EQ(list[9].slot, 10);
  EXPECT_EQ(list[15].slot, 0);
}

TEST(SourceDrains, DecoderStreamImportsAFileInPackets) {
  // 2500 stereo frames in packets of at most 1024: positions must carry on
  // across packets for the import to succeed.
  std::vector<float> samples = ramp(2 * 2500, -0.9f);
  const pcm::AudioBuffer written(pcm::ChannelLayout::stereo(), samples, 22050);
  // Locals are destroyed in reverse order, so the stream holding the decoder goes before the
  // directory its file lies in.
  testing_support::TempDir dir;
  ASSERT_TRUE(codec::write_wav_export(dir / "take.wav", written));
  // These limits match the format check of the drains, one or two channels at 8000 to 192000 Hz,
  // so a file the decoder opens under them also passes that check.
  codec::AudioDecodeLimits limits;
  limits.max_channels = 2;
  limits.min_sample_rate = 8000;
  limits.max_sample_rate = 192000;
  auto decoder = codec::StreamingDecoder::open(dir / "take.wav", limits, 1024);
  ASSERT_TRUE(decoder);
  ludmark::DecoderSourceStream stream(std::move(*decoder), "take.wav");
  pcm::CancelToken token;
  // The 5000 samples need 20000 bytes, well within the budget, and at 1024 frames a packet the
  // file takes at least three reads.
  auto imported = ludmark::import_source(stream, 1 << 20, token);
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->format.name, "take.wav");
  EXPECT_EQ(imported->audio.sample_rate, 22050u);
  EXPECT_EQ(imported->audio.frames(), 2500u);
}

}  // namespace
