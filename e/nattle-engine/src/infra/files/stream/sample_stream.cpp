/*
 * Turns stereo float samples into a byte stream and back, reporting progress and taking cancel
 * requests on the way. SampleReader serves the bytes of a shared sample vector and can be sought
 * back for a second pass; SampleSink gathers chunks of any size into samples, and its finish calls
 * accept only the exact expected amount. A callback that answers false ends a read or write with
 * cancelled_error.
 */
#include "nattle/infra/sample_stream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace nattle {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the byte image is the samples' own little-endian bytes");

class CancelledCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "progress"; }
  std::string message(int) const override { return "cancelled"; }
};

// Counts single floats, so it allows 72000000 stereo frames.
constexpr std::uint64_t kMaxSamples = 144000000;

}  // namespace

// An error_code keeps a pointer to its category and compares categories by address. The one static
// instance therefore outlives the codes and makes them equal to each other. The value is 1 because
// 0 would read as no error.
std::error_code cancelled_error() {
  static const CancelledCategory category;
  return {1, category};
}

// An empty callback means that nobody listens, and the work goes on.
std::expected<void, std::error_code> report(const ProgressCallback& callback, float fraction) {
  if (callback && !callback(fraction)) return std::unexpected(cancelled_error());
  return {};
}

SampleReader::SampleReader(std::shared_ptr<const std::vector<float>> samples,
                           ProgressCallback progress, std::uint64_t pass, std::uint64_t passes)
    : samples_(std::move(samples)), progress_(std::move(progress)), pass_(pass), passes_(passes) {}

// A read into an empty buffer reports nothing and leaves the pass alone. Otherwise the position
// moves before the report, so a cancelled read has still advanced it.
std::expected<std::size_t, std::error_code> SampleReader::read(std::span<std::byte> buffer) {
  if (buffer.empty()) return 0;
  const std::uint64_t total = std::uint64_t{samples_->size()} * 4;
  const bool at_end = position_ >= total;
  const std::size_t n =
      at_end ? 0
             : static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - position_));
  std::memcpy(buffer.data(), reinterpret_cast<const std::byte*>(samples_->data()) + position_, n);
  position_ += n;
  const float done = total == 0 ? 1.0f : static_cast<float>(position_) / static_cast<float>(total);
  // Halfway through pass 1 of 4 this gives (0.5 + 1) / 4 = 0.375.
  const float fraction =
      (done + static_cast<float>(pass_)) / static_cast<float>(passes_ == 0 ? 1 : passes_);
  if (auto r = report(progress_, fraction); !r) return std::unexpected(r.error());
  // Only a read that starts at the end moves on to the second round, after reporting the finished
  // pass: with 4 passes, 0 becomes 2 and 1 becomes 3. A caller that seeks back without such a read
  // stays in the old pass.
  if (at_end && pass_ < passes_ / 2) pass_ += passes_ / 2;
  return n;
}

std::expected<std::uint64_t, std::error_code> SampleReader::seek(std::int64_t offset,
                                                                 Whence whence) {
  const std::uint64_t total = std::uint64_t{samples_->size()} * 4;
  const std::uint64_t base = whence == Whence::Start ? 0
                             : whence == Whence::End ? total
                                                     : position_;
  // The wider type holds any base plus any offset without wrapping. The end itself is a valid
  // target, and a refused seek leaves the position unchanged.
  const __int128 target = static_cast<__int128>(base) + offset;
  if (target < 0 || target > static_cast<__int128>(total)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  position_ = static_cast<std::uint64_t>(target);
  return position_;
}

// Size is tested first, so an oversized vector gives TooLarge even if its rate is also bad. The
// count must be even because left and right samples alternate.
std::expected<StereoAudio, FailureKind> build_stereo_audio(std::vector<float> samples,
                                                           std::uint32_t rate) {
  if (samples.size() > kMaxSamples) return std::unexpected(FailureKind::TooLarge);
  if (rate < 8000 || rate > 384000 || samples.empty() || samples.size() % 2 != 0) {
    return std::unexpected(FailureKind::Invalid);
  }
  for (float s : samples) {
    if (!std::isfinite(s)) return std::unexpected(FailureKind::Invalid);
  }
  return StereoAudio{std::make_shared<const std::vector<float>>(std::move(samples)), rate};
}

SampleSink::SampleSink(std::uint64_t expected, ProgressCallback progress)
    : expected_(expected), progress_(std::move(progress)) {
  // The cap keeps a huge expected count from reserving that much memory up front.
  samples_.reserve(static_cast<std::size_t>(std::min(expected, kMaxSamples)));
}

std::expected<void, std::error_code> SampleSink::write(std::span<const std::byte> bytes) {
  // Bytes still missing: with 4 samples expected, 2 stored and 3 bytes pending, 8 - 3 = 5. A chunk
  // above that is refused whole, before any of it is copied.
  const std::uint64_t room = (expected_ - samples_.size()) * 4 - pending_count_;
  if (bytes.size() > room)
    return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  std::size_t i = 0;
  auto push = [&](const unsigned char* four) {
    float sample;
    std::memcpy(&sample, four, 4);
    samples_.push_back(sample);
  };
  // A chunk may end inside a sample. The leftover bytes have to be completed first, or all later
  // samples would be put together from shifted bytes.
  if (pending_count_ > 0) {
    while (pending_count_ < 4 && i < bytes.size()) {
      pending_[pending_count_++] = static_cast<unsigned char>(bytes[i++]);
    }
    if (pending_count_ == 4) {
      push(pending_);
      pending_count_ = 0;
    }
  }
  for (; i + 4 <= bytes.size(); i += 4) push(reinterpret_cast<const unsigned char*>(&bytes[i]));
  for (; i < bytes.size(); ++i) pending_[pending_count_++] = static_cast<unsigned char>(bytes[i]);
  const float fraction =
      expected_ == 0 ? 1.0f : static_cast<float>(samples_.size()) / static_cast<float>(expected_);
  return report(progress_, fraction);
}

// Consumes the sink, as the samples are moved out. Too few samples or a leftover partial one gives
// FailureKind::Project.
std::expected<StereoAudio, FailureKind> SampleSink::finish(std::uint32_t rate) && {
  if (pending_count_ != 0 || samples_.size() != expected_) {
    return std::unexpected(FailureKind::Project);
  }
  return build_stereo_audio(std::move(samples_), rate);
}

std::expected<SharedTrack, FailureKind> SampleSink::finish_track(std::uint32_t rate) && {
  if (pending_count_ != 0 || samples_.size() != expected_) {
    return std::unexpected(FailureKind::Project);
  }
  return TrackAudio::create(rate, std::move(samples_));
}

}  // namespace nattle
