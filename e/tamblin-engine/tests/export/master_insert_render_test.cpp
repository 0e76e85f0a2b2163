/*
 * Renders audio through fake offline processors to check the delay compensation and error texts of
 * the master insert render. An opener callback supplies the processor, so each test picks its
 * latency or makes the opening fail. The samples are processed in place, which lets the first test
 * compare the buffer with a copy taken beforehand.
 */
#include "tamblin/master_insert_render.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamblin {
namespace {

// Delays its input by `latency` frames, as a plug-in with that latency does.
class DelayInsert : public vst3host::OfflineProcessor {
 public:
  // The line holds one interleaved stereo frame per frame of latency, initially silent. It is
  // sized from the parameter because line_ is initialised before latency_.
  explicit DelayInsert(std::uint32_t latency) : line_(2 * latency, 0.0f), latency_(latency) {}
  std::expected<void, vst3host::Vst3HostError> bounce(std::span<float> left,
                                                      std::span<float> right) override {
    for (std::size_t i = 0; i < left.size(); ++i) {
      // Zero latency passes the input through, and skipping here also avoids a modulo by zero
      // below.
      if (latency_ == 0) continue;
      // The old frame must be read before its slot is overwritten. With a latency of 2, inputs a,
      // b, c come out as 0, 0, a.
      const float l = line_[2 * pos_], r = line_[2 * pos_ + 1];
      line_[2 * pos_] = left[i];
      line_[2 * pos_ + 1] = right[i];
      left[i] = l;
      right[i] = r;
      pos_ = (pos_ + 1) % latency_;
    }
    return {};
  }
  bool bounce_still_valid() const override { return true; }
  std::uint32_t latency_samples() const override { return latency_; }

 private:
  std::vector<float> line_;
  std::uint32_t latency_;
  // Next slot to read and replace, counted in frames. It survives between calls, so the delay
  // carries on across block borders.
  std::size_t pos_ = 0;
};

TEST(MasterInsertRender, CompensatesTheInstancesLatency) {
  std::vector<float> samples(2 * 10000);
  // Every sample has its own value, exact as a float, so a shift of one frame or a swap of
  // channels would show. Getting the last 100 frames back needs 100 further frames of input after
  // the real audio.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  const std::vector<float> original = samples;
  int opened = 0;
  auto r = render_through_master_insert(
      samples, 44100, std::nullopt, {},
      [&](std::uint32_t, const std::optional<std::string>&)
          -> std::expected<std::unique_ptr<vst3host::OfflineProcessor>, std::string> {
        ++opened;
        return std::make_unique<DelayInsert>(100);
      });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(samples, original);
}

TEST(MasterInsertRender, FailuresAreTexts) {
  int opened = 0;
  const OfflineInsertOpener failing = [&](std::uint32_t, const std::optional<std::string>&)
      -> std::expected<std::unique_ptr<vst3host::OfflineProcessor>, std::string> {
    ++opened;
    return std::unexpected(std::string("invalid master component stream"));
  };
  std::vector<float> odd(9, 0.0f);
  auto r = render_through_master_insert(odd, 44100, std::nullopt, {}, failing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid audio configuration: expected interleaved stereo");
  EXPECT_EQ(opened, 0) << "the sample count is checked before anything is opened";

  std::vector<float> even(8, 0.0f);
  // The opener's own text must come through unchanged.
  r = render_through_master_insert(even, 44100, std::string("x"), {}, failing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid master component stream");

  r = render_through_master_insert(even, 44100, std::nullopt, {},
                                   unavailable_master_insert_opener());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kMasterInsertUnavailable);

  r = render_through_master_insert(
      even, 44100, std::nullopt, {},
      [](std::uint32_t, const std::optional<std::string>&)
          -> std::expected<std::unique_ptr<vst3host::OfflineProcessor>, std::string> {
        // A latency of 131073 frames, one more than 2^17, is refused although the instance opened
        // successfully.
        return std::make_unique<DelayInsert>(131073);
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid audio configuration: insert latency out of range");
}

}  // namespace
}  // namespace tamblin
