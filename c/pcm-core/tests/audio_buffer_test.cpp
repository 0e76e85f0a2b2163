/*
 * Pins down AudioBuffer's checks, layout conversions, slices, splices and gain on small inputs
 * whose results can be worked out by hand. The two helpers build buffers at a rate of 48000 unless
 * told otherwise. In the case tables the name is printed on failure and an empty expected value
 * stands for success. Several inputs carry two faults at once, so that the reported error shows
 * which check comes first.
 */
#include "pcm/audio_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using pcm::AudioBuffer;
using pcm::ChannelLayout;
using pcm::PcmError;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

AudioBuffer stereo(std::vector<float> s, bool planar = false, std::uint32_t rate = 48000) {
  return AudioBuffer(ChannelLayout::stereo(), std::move(s), rate, planar);
}
AudioBuffer mono(std::vector<float> s, std::uint32_t rate = 48000) {
  return AudioBuffer(ChannelLayout::mono(), std::move(s), rate);
}

TEST(PcmError, DisplayTextsInOrder) {
  const char* texts[] = {
      "PCM needs a sample rate and complete mono or stereo frames",
      "PCM contains a nonfinite sample",
      "range is outside the PCM buffer",
      "PCM formats must share a sample rate and channel layout",
      "gain is nonfinite or would overflow the PCM sample",
      "edited PCM does not fit in memory",
  };
  // The enum's number is the index, so reordering PcmError without its texts fails here.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pcm::error_text(static_cast<PcmError>(i)), texts[i]);
}

TEST(AudioBuffer, ValidateChecksInOrder) {
  struct Case {
    const char* name;
    AudioBuffer buffer;
    std::optional<PcmError> expected;
  };
  // multi(2) is refused although it has two channels: the layout kind decides, not the count. The
  // finite extremes, the smallest denormal and negative zero must pass, as they sit just outside
  // the refused bit patterns.
  const Case cases[] = {
      {"empty without rate", AudioBuffer(ChannelLayout::mono(), {}, 0), PcmError::InvalidFormat},
      {"rate 0 wins over NaN", AudioBuffer(ChannelLayout::mono(), {kNaN}, 0),
       PcmError::InvalidFormat},
      {"multi", AudioBuffer(ChannelLayout::multi(6), std::vector<float>(12), 48000),
       PcmError::InvalidFormat},
      {"multi of two", AudioBuffer(ChannelLayout::multi(2), std::vector<float>(4), 48000),
       PcmError::InvalidFormat},
      {"odd stereo", stereo({1, 2, 3, 4, 5, 6, 7}), PcmError::InvalidFormat},
      {"three stereo samples", stereo({1, 2, 3}), PcmError::InvalidFormat},
      {"NaN", mono({0.0f, kNaN}), PcmError::NonFiniteAudio},
      {"infinity", stereo({kInf, 0}), PcmError::NonFiniteAudio},
      {"negative infinity", mono({1.0f, -kInf}), PcmError::NonFiniteAudio},
      {"NaN as the last of several thousand",
       [] {
         // 9000 samples span three chunks of 4096, which puts the NaN at the end of the short last
         // one. Its flipped sign checks that the sign bit is masked off.
         std::vector<float> v(9000, 0.25f);
         v.back() = -kNaN;
         return mono(std::move(v));
       }(),
       PcmError::NonFiniteAudio},
      {"largest and smallest finite values",
       mono({std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
             std::numeric_limits<float>::denorm_min(), -0.0f}),
       std::nullopt},
      {"empty mono with rate", mono({}), std::nullopt},
      {"planar stereo", stereo({1, 2, 3, 4}, true), std::nullopt},
      {"huge rate", AudioBuffer(ChannelLayout::stereo(), {1, 2}, 4000000000u), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = c.buffer.validate();
    if (c.expected) {
      // ASSERT leaves the test here, since error() may not be read from a result that succeeded.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.expected) << c.name;
    } else {
      EXPECT_TRUE(r) << c.name;
    }
  }
}

TEST(AudioBuffer, OddStereoCountsWholeFramesAndRefusesEdits) {
  // Three whole frames and a stray 7: the mono and side results ignore the stray, the stereo copy
  // keeps it and the edits refuse the buffer.
  auto b = stereo({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(b.frames(), 3u);
  EXPECT_EQ(b.slice_frames(0, 1).error(), PcmError::InvalidFormat);
  EXPECT_EQ(AudioBuffer::splice_regions({b}).error(), PcmError::InvalidFormat);
  EXPECT_EQ(b.to_mono().samples, (std::vector<float>{1.5f, 3.5f, 5.5f}));
  EXPECT_EQ(b.to_stereo().samples.size(), 7u);  // copy unchanged
  EXPECT_EQ(b.side_channel()->samples, (std::vector<float>{-0.5f, -0.5f, -0.5f}));
}

TEST(AudioBuffer, ConvertsLayouts) {
  // Multi(6) interleaved, one frame: channels 0..5 = 1..6.
  AudioBuffer six(ChannelLayout::multi(6), {1, 2, 3, 4, 5, 6}, 44100);
  // The mean of all six channels: 21 / 6.
  EXPECT_EQ(six.to_mono().samples, std::vector<float>{3.5f});
  // Left is (1 + 3 + 5) / 3 and right is (2 + 4 + 6) / 3.
  EXPECT_EQ(six.to_stereo().samples, (std::vector<float>{3.0f, 4.0f}));
  // Same content planar with two frames.
  AudioBuffer six_planar(ChannelLayout::multi(3), {1, 2, 3, 4, 5, 6}, 44100, true);
  // The channels are {1,2}, {3,4} and {5,6}, so frame 0 averages 1, 3, 5 and frame 1 averages 2,
  // 4, 6.
  EXPECT_EQ(six_planar.to_mono().samples, (std::vector<float>{3.0f, 4.0f}));
  // Left averages channels 0 and 2, (1 + 5) / 2 = 3, while right is channel 1 alone, also 3.
  EXPECT_EQ(six_planar.to_stereo().samples, (std::vector<float>{3.0f, 3.0f, 4.0f, 4.0f}));

  // multi(1) is not treated as mono: its channel goes to the left only, where real mono would be
  // copied to both sides.
  AudioBuffer one(ChannelLayout::multi(1), {0.25f, -1.0f}, 8000);
  auto s = one.to_stereo();
  EXPECT_EQ(s.samples, (std::vector<float>{0.25f, 0.0f, -1.0f, 0.0f}));
  EXPECT_TRUE(s.layout.is_stereo());
  EXPECT_FALSE(s.planar);

  // Zero channels must give empty results, not a division by zero, even though samples are
  // present.
  AudioBuffer zero(ChannelLayout::multi(0), {1, 2}, 8000);
  EXPECT_TRUE(zero.to_mono().samples.empty());
  EXPECT_TRUE(zero.to_stereo().samples.empty());
  EXPECT_EQ(zero.frames(), 0u);

  auto m = mono({0.5f, kNaN}).to_stereo();
  EXPECT_EQ(m.samples[0], 0.5f);
  EXPECT_EQ(m.samples[1], 0.5f);
  // Conversions do not validate, so the NaN of frame 1 reaches its right-hand copy at index 3.
  EXPECT_TRUE(std::isnan(m.samples[3]));

  auto planar_stereo = stereo({1, 2, 3, 4}, true);
  // The frames are (1,3) and (2,4); reading them as interleaved would give 1.5 and 3.5 instead.
  EXPECT_EQ(planar_stereo.to_mono().samples, (std::vector<float>{2.0f, 3.0f}));
  EXPECT_TRUE(planar_stereo.to_stereo().planar);
  EXPECT_EQ(planar_stereo.side_channel()->samples, (std::vector<float>{-1.0f, -1.0f}));
}

TEST(AudioBuffer, SideChannel) {
  EXPECT_FALSE(mono({1, 2}).side_channel().has_value());
  // Frames (1,0) and (0,1) show that the sign follows left minus right.
  EXPECT_EQ(stereo({1, 0, 0, 1}).side_channel()->samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST(AudioBuffer, SliceFrames) {
  // Left is {1,2,3} and right {4,5,6}, so the slice must take two separate runs.
  auto p = stereo({1, 2, 3, 4, 5, 6}, true);
  auto s = p.slice_frames(1, 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->samples, (std::vector<float>{2, 3, 5, 6}));
  EXPECT_TRUE(s->planar);

  auto i = stereo({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(i.slice_frames(0, 3)->samples, i.samples);
  EXPECT_EQ(i.slice_frames(2, 3)->samples, (std::vector<float>{5, 6}));
  // An empty range inside the buffer is a success and still carries the layout.
  auto empty = i.slice_frames(2, 2);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->samples.empty());
  EXPECT_TRUE(empty->layout.is_stereo());
  // The buffer has 3 frames, so an end of 3 is accepted above and 4 is not.
  EXPECT_EQ(i.slice_frames(0, 4).error(), PcmError::InvalidRange);
  // Slicing copies a NaN instead of reporting it.
  EXPECT_TRUE(std::isnan(mono({kNaN}).slice_frames(0, 1)->samples[0]));
  EXPECT_EQ(AudioBuffer(ChannelLayout::mono(), {1}, 0).slice_frames(0, 1).error(),
            PcmError::InvalidFormat);
}

TEST(AudioBuffer, SpliceRegions) {
  // One piece is lent and the other moved in, which covers both ways of passing a piece.
  const auto a = stereo({1, 2, 3, 4}, true);
  auto b = stereo({5, 6}, true);
  auto r = AudioBuffer::splice_regions({a, std::move(b)});
  ASSERT_TRUE(r);
  // Both left channels come first, then both right ones; plain appending would give 1, 2, 3, 4, 5,
  // 6.
  EXPECT_EQ(r->samples, (std::vector<float>{1, 2, 5, 3, 4, 6}));
  EXPECT_TRUE(r->planar);
  EXPECT_EQ(a.samples.size(), 4u);  // a lent piece is untouched

  auto ri = AudioBuffer::splice_regions({stereo({1, 2, 3, 4}), stereo({5, 6})});
  EXPECT_EQ(ri->samples, (std::vector<float>{1, 2, 3, 4, 5, 6}));

  EXPECT_EQ(AudioBuffer::splice_regions({stereo({1, 2}, false, 44100), stereo({1, 2})}).error(),
            PcmError::IncompatibleFormats);
  // Rate and layout agree here; the differing sample order alone is enough to refuse.
  EXPECT_EQ(AudioBuffer::splice_regions({stereo({1, 2}, true), stereo({1, 2}, false)}).error(),
            PcmError::IncompatibleFormats);
  EXPECT_EQ(AudioBuffer::splice_regions({mono({1}), stereo({1, 2})}).error(),
            PcmError::IncompatibleFormats);
  // Format failure of a later piece is reported before its incompatibility.
  EXPECT_EQ(
      AudioBuffer::splice_regions({mono({1}), AudioBuffer(ChannelLayout::multi(2), {}, 48000)})
          .error(),
      PcmError::InvalidFormat);
  // Without a first piece there is no format the result could take.
  EXPECT_EQ(AudioBuffer::splice_regions({}).error(), PcmError::InvalidFormat);

  // Pieces without samples are valid, and the result takes their rate instead of the helper's
  // default.
  auto e = AudioBuffer::splice_regions({mono({}, 22050), mono({}, 22050)});
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->samples.empty());
  EXPECT_EQ(e->sample_rate, 22050u);
}

TEST(AudioBuffer, WithGain) {
  struct Case {
    const char* name;
    AudioBuffer buffer;
    float gain;
    std::optional<PcmError> expected;
  };
  // The NaN pair shows that samples are checked before the gain. 3e38 is a finite float, but twice
  // that exceeds the largest one, about 3.4e38, so the product is refused.
  const Case cases[] = {
      {"odd stereo", stereo({1, 2, 3}), 1.0f, PcmError::InvalidFormat},
      {"multi", AudioBuffer(ChannelLayout::multi(2), {1, 2}, 48000), 1.0f, PcmError::InvalidFormat},
      {"NaN sample beats NaN gain", mono({kNaN}), kNaN, PcmError::NonFiniteAudio},
      {"NaN gain", mono({1}), kNaN, PcmError::InvalidGain},
      {"overflowing product", mono({0.0f, 3e38f}), 2.0f, PcmError::InvalidGain},
      {"empty mono", mono({}), 3.0f, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = c.buffer.with_gain(c.gain);
    if (c.expected) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.expected) << c.name;
    } else {
      EXPECT_TRUE(r) << c.name;
    }
  }
  auto silent = stereo({0.5f, -0.25f, 1.0f, 0.0f}, true).with_gain(0.0f);
  ASSERT_TRUE(silent);
  // -0.25 * 0 gives negative zero, which compares equal to 0.
  EXPECT_EQ(silent->samples, (std::vector<float>(4, 0.0f)));
  EXPECT_TRUE(silent->planar);
  // A negative gain is allowed and flips the sign.
  EXPECT_EQ(mono({0.5f}).with_gain(-2.0f)->samples, std::vector<float>{-1.0f});
}

TEST(AudioBuffer, ToInterleaved) {
  EXPECT_EQ(stereo({0, 1, 2, 10, 11, 12}, true).to_interleaved().samples,
            (std::vector<float>{0, 10, 1, 11, 2, 12}));
  // Five samples make two frames, so the right channel starts at index 2. The stray 4 is dropped
  // and the last slot stays 0.
  EXPECT_EQ(stereo({0, 1, 2, 3, 4}, true).to_interleaved().samples,
            (std::vector<float>{0, 2, 1, 3, 0}));
  // Mono has the same order either way; what changes is the flag.
  auto m = AudioBuffer(ChannelLayout::mono(), {1, 2, 3}, 48000, true).to_interleaved();
  EXPECT_EQ(m.samples, (std::vector<float>{1, 2, 3}));
  EXPECT_FALSE(m.planar);
  // Without channels nothing is copied, yet the length of 6 is kept, filled with zeros.
  EXPECT_EQ(AudioBuffer(ChannelLayout::multi(0), std::vector<float>(6, 1.0f), 48000, true)
                .to_interleaved()
                .samples,
            std::vector<float>(6, 0.0f));
  EXPECT_EQ(AudioBuffer(ChannelLayout::multi(3), {1, 2, 3, 4, 5, 6}, 48000, true)
                .to_interleaved()
                .samples,
            (std::vector<float>{1, 3, 5, 2, 4, 6}));

  auto inter = stereo({1, 2, 3, 4});
  // Taken before the move, so that the storage can be compared afterwards.
  const float* data = inter.samples.data();
  auto moved = AudioBuffer::into_interleaved(std::move(inter));
  EXPECT_EQ(moved.samples.data(), data);  // no copy
  // Planar input cannot be passed through and is rearranged into a new buffer.
  EXPECT_EQ(AudioBuffer::into_interleaved(stereo({1, 2, 3, 4}, true)).samples,
            (std::vector<float>{1, 3, 2, 4}));
}

}  // namespace
