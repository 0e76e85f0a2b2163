/*
 * Turns decoded audio buffers into track sources the renderer can play at the stream's rate. If
 * the rates match, the samples are used in place, by sharing the buffer or taking over its vector,
 * with a layout that says how to read them. Otherwise they go through
 * playback::prepare_playback_frames and become separate left and right planes. Validation comes
 * first on both paths, because the layout arithmetic relies on a channel count above zero.
 */
#include "audio_device/track_preparation.h"

#include "playback/playback_frames.h"

namespace audio_device {

using playback::PlaybackError;
using playback::SourceLayout;

// The buffer is either owned or shared. The reference lives only as long as this source and what
// it holds, and a shared pointer must not be null.
const pcm::AudioBuffer& PlaybackSource::get() const noexcept {
  if (const auto* owned = std::get_if<pcm::AudioBuffer>(&buffer)) return *owned;
  return *std::get<std::shared_ptr<const pcm::AudioBuffer>>(buffer);
}

std::uint64_t source_frames(const pcm::AudioBuffer& source) noexcept {
  const std::uint64_t n = source.layout.channels();
  // Integer division drops an incomplete last frame: 7 stereo samples give 3 frames.
  return n == 0 ? 0 : source.samples.size() / n;
}

SourceLayout direct_layout(const pcm::AudioBuffer& source) noexcept {
  const std::uint64_t n = source.layout.channels();
  const std::uint64_t frames = source_frames(source);
  SourceLayout layout;
  layout.channels = n;
  layout.plane_stride = frames;
  if (n == 1) {
    layout.kind = SourceLayout::Kind::MonoSamples;
  } else if (n == 2) {
    layout.kind =
        source.planar ? SourceLayout::Kind::StereoPlanar : SourceLayout::Kind::StereoInterleaved;
  } else {
    layout.kind =
        source.planar ? SourceLayout::Kind::MultiPlanar : SourceLayout::Kind::MultiInterleaved;
    // Each scale is one over the number of channels on that side, with the odd one counted on the
    // left. Five channels give 3 and 2, so the scales are 1/3 and 1/2; six give 1/3 on both sides.
    layout.left_scale = 1.0f / static_cast<float>((n + 1) / 2);
    layout.right_scale = 1.0f / static_cast<float>(n / 2);
  }
  return layout;
}

std::expected<void, PlaybackError> validate_playback_source(const pcm::AudioBuffer& source) {
  if (source.sample_rate == 0) return std::unexpected(PlaybackError::unsupported_sample_rate(0));
  if (source.layout.channels() == 0)
    return std::unexpected(
        PlaybackError::unsupported_channel_layout("playback needs at least one source channel"));
  return {};
}

std::expected<ResampledFrames, PlaybackError> copy_prepared_frames(const pcm::AudioBuffer& source,
                                                                   std::uint32_t target_rate) {
  if (auto valid = validate_playback_source(source); !valid) return std::unexpected(valid.error());
  auto frames = playback::prepare_playback_frames(source, target_rate);
  if (!frames) return std::unexpected(PlaybackError::from_resample(frames.error()));
  ResampledFrames out;
  out.left = std::move(frames->left);
  out.right = std::move(frames->right);
  // The shorter side sets the frame count, so every counted frame has both a left and a right
  // sample.
  out.frames = std::min(out.left.size(), out.right.size());
  return out;
}

namespace {

// A shared decoded buffer read in place by the renderer.
class SharedBufferBlock final : public playback::SharedSampleBlock {
 public:
  explicit SharedBufferBlock(std::shared_ptr<const pcm::AudioBuffer> buffer)
      : buffer_(std::move(buffer)) {}
  // The span points into the shared buffer, which this block's own reference keeps alive.
  std::span<const float> current_block() const noexcept override { return buffer_->samples; }

 private:
  std::shared_ptr<const pcm::AudioBuffer> buffer_;
};

playback::TrackSource as_split_planes(ResampledFrames frames) {
  playback::SplitPlanes planes;
  // Both planes are cut to the common frame count; as that is the smaller size, this never pads.
  frames.left.resize(frames.frames);
  frames.right.resize(frames.frames);
  planes.left = std::move(frames.left);
  planes.right = std::move(frames.right);
  return planes;
}

}  // namespace

std::expected<playback::TrackSource, PlaybackError> prepare_track_for_rate(
    PlaybackSource source, std::uint32_t stream_rate) {
  const pcm::AudioBuffer& buffer = source.get();
  if (auto valid = validate_playback_source(buffer); !valid) return std::unexpected(valid.error());
  if (buffer.sample_rate == stream_rate) {
    // Layout and frame count are read before the move below empties the source.
    const SourceLayout layout = direct_layout(buffer);
    const std::uint64_t frames = source_frames(buffer);
    if (auto* shared = std::get_if<std::shared_ptr<const pcm::AudioBuffer>>(&source.buffer))
      return playback::SharedSource{std::make_shared<SharedBufferBlock>(std::move(*shared)), layout,
                                    frames};
    // Moving the vector takes over its storage, so an owned source at the stream's rate costs no
    // sample copy.
    auto samples = std::make_shared<const std::vector<float>>(
        std::move(std::get<pcm::AudioBuffer>(source.buffer).samples));
    return playback::DirectSource{std::move(samples), layout, frames};
  }
  auto frames = copy_prepared_frames(buffer, stream_rate);
  if (!frames) return std::unexpected(frames.error());
  // From here on the reference named buffer must not be used, since what it refers to may be gone.
  // A shared source only loses this one reference.
  source.buffer = pcm::AudioBuffer{};  // an owned source is consumed
  return as_split_planes(std::move(*frames));
}

// Leaves the caller's source untouched and, unlike prepare_track_for_rate, has no shortcut for
// matching rates.
std::expected<playback::TrackSource, PlaybackError> prepare_copied_track(
    const PlaybackSource& source, std::uint32_t stream_rate) {
  auto frames = copy_prepared_frames(source.get(), stream_rate);
  if (!frames) return std::unexpected(frames.error());
  return as_split_planes(std::move(*frames));
}

}  // namespace audio_device
