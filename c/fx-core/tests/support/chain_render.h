#pragma once
// Offline renders of the mix chain for tests that hand the result to outside tools
// (ffmpeg, sox): a whole stereo signal through a chain, and a 24-bit WAV file of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "codec/export_writers.h"
#include "fx/mixbus/mix_chain.h"
#include "testing/signals.h"

namespace fx::mixbus::test {

struct Stereo {
  std::vector<float> left, right;
};

// A render as the offline renderer does it: no metering while the first 384 frames
// (silence) come out, then the input's length plus 384 frames of flush.
inline Stereo render(MixChain& chain, const Stereo& in) {
  Stereo out;
  const std::size_t frames = in.left.size() + kChainLatency;
  for (std::size_t n = 0; n < frames; ++n) {
    const bool inside = n < in.left.size();
    const StereoFrame f = chain.process({inside ? in.left[n] : 0.0f, inside ? in.right[n] : 0.0f},
                                        n >= kChainLatency);
    if (n >= kChainLatency) {
      out.left.push_back(f.left);
      out.right.push_back(f.right);
    }
  }
  return out;
}

inline void write_24_bit_wav(const std::filesystem::path& path, const Stereo& s,
                             std::uint32_t rate) {
  const pcm::AudioBuffer buffer(pcm::ChannelLayout::stereo(),
                                testing_support::interleave({s.left, s.right}), rate);
  auto sink = codec::FileSink::open(path);
  ASSERT_TRUE(sink);
  ASSERT_TRUE(codec::write_wav(*sink, buffer, codec::WavSampleFormat::Int24, codec::Dither{},
                               pcm::CancelToken()));
  ASSERT_TRUE(sink->close());
}

}  // namespace fx::mixbus::test
