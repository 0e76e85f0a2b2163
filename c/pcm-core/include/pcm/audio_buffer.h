#pragma once
// AudioBuffer: the one container of decoded or rendered PCM in the suite.
// 32-bit float samples, a channel layout, a sample rate (0 = no rate, invalid)
// and a storage order. Every operation returns a new buffer; none resamples.

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pcm {

enum class PcmError {
  InvalidFormat,
  NonFiniteAudio,
  InvalidRange,
  IncompatibleFormats,
  InvalidGain,
  Capacity,
};

std::string_view error_text(PcmError e) noexcept;
std::string_view debug_name(PcmError e) noexcept;
std::ostream& operator<<(std::ostream& os, PcmError e);

// Mono (tag 0), Stereo (tag 1) or Multi (tag 2) with an explicit channel count.
struct ChannelLayout {
  enum class Kind : std::uint8_t { Mono, Stereo, Multi };
  Kind kind = Kind::Mono;
  std::uint64_t multi_count = 0;  // only meaningful for Multi

  static constexpr ChannelLayout mono() noexcept { return {Kind::Mono, 0}; }
  static constexpr ChannelLayout stereo() noexcept { return {Kind::Stereo, 0}; }
  static constexpr ChannelLayout multi(std::uint64_t n) noexcept { return {Kind::Multi, n}; }

  constexpr std::uint64_t channels() const noexcept {
    return kind == Kind::Mono ? 1 : kind == Kind::Stereo ? 2 : multi_count;
  }
  constexpr bool is_mono() const noexcept { return kind == Kind::Mono; }
  constexpr bool is_stereo() const noexcept { return kind == Kind::Stereo; }
  constexpr bool is_multi() const noexcept { return kind == Kind::Multi; }

  friend constexpr bool operator==(const ChannelLayout& a, const ChannelLayout& b) noexcept {
    return a.kind == b.kind && (a.kind != Kind::Multi || a.multi_count == b.multi_count);
  }
};

class SplicePiece;

// Interleaved: sample of channel c in frame f at f * channels + c.
// Planar: one block per channel, sample at c * frames + f. Mono reads the same either way.
struct AudioBuffer {
  ChannelLayout layout = ChannelLayout::mono();
  std::vector<float> samples;
  std::uint32_t sample_rate = 0;  // frames per second
  bool planar = false;

  AudioBuffer() = default;
  AudioBuffer(ChannelLayout layout, std::vector<float> samples, std::uint32_t sample_rate,
              bool planar = false)
      : layout(layout), samples(std::move(samples)), sample_rate(sample_rate), planar(planar) {}

  std::uint64_t channels() const noexcept { return layout.channels(); }
  // Whole frames only; a trailing partial frame is never counted. Multi(0) has 0 frames.
  std::uint64_t frames() const noexcept;

  // Rate set, mono or stereo, whole stereo frames, all samples finite (first failure wins).
  std::expected<void, PcmError> validate() const;

  AudioBuffer to_mono() const;                     // mean of all channels per frame
  AudioBuffer to_stereo() const;                   // mono duplicated; Multi: even/odd means
  std::optional<AudioBuffer> side_channel() const;  // (L - R) * 0.5; stereo only

  // Frames [start, end) of a mono or stereo buffer; same layout, rate and order.
  // `start <= end` is the caller's duty.
  std::expected<AudioBuffer, PcmError> slice_frames(std::uint64_t start, std::uint64_t end) const;

  // All pieces end to end; the first piece fixes the format.
  static std::expected<AudioBuffer, PcmError> splice_regions(std::vector<SplicePiece> pieces);

  // Copy with every sample multiplied by `gain` (single precision).
  std::expected<AudioBuffer, PcmError> with_gain(float gain) const;

  // Same layout and rate, planar = false. Never fails.
  AudioBuffer to_interleaved() const;
  // Planar: converted and the planar samples released; interleaved: moved unchanged.
  static AudioBuffer into_interleaved(AudioBuffer buffer);

  friend bool operator==(const AudioBuffer&, const AudioBuffer&) = default;
};

// One piece for AudioBuffer::splice_regions: handed over by value (consumed) or
// lent by reference (copied; the caller keeps it alive for the call).
class SplicePiece {
 public:
  SplicePiece(AudioBuffer&& owned) : piece_(std::move(owned)) {}
  SplicePiece(const AudioBuffer& borrowed) : piece_(&borrowed) {}

  const AudioBuffer& get() const noexcept {
    return piece_.index() == 0 ? std::get<0>(piece_) : *std::get<1>(piece_);
  }
  bool owned() const noexcept { return piece_.index() == 0; }
  // Frees an owned piece's storage once it has been copied.
  void release() noexcept {
    if (owned()) {
      std::vector<float>().swap(std::get<0>(piece_).samples);
    }
  }

 private:
  std::variant<AudioBuffer, const AudioBuffer*> piece_;
};

}  // namespace pcm
