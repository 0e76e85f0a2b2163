#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "synth/numeric.h"
#include "synth/prepared_sample.h"

namespace synth {
namespace {

struct LevelRead {
  std::span<const float> left;
  std::span<const float> right;
  double x = 0.0;
  double ratio = 0.0;
};

// Which level a ratio reads first, and the crossfade weight towards the next one.
struct LevelChoice {
  std::size_t n = 0;
  double w = 0.0;
};

constexpr int kMantissaBits = 52;
constexpr std::uint64_t kExponentBias = 1023;

double usable_ratio(double ratio) noexcept {
  const double r = std::fabs(ratio);
  return std::isfinite(r) ? r : 0.0;
}

LevelChoice choose(const PreparedLevels& p, double r) noexcept {
  const std::size_t top = p.top_level();
  // For a finite r >= 1 (always normal) ilogb is the biased exponent less its bias.
  const std::size_t k =
      r >= 1.0 ? (std::bit_cast<std::uint64_t>(r) >> kMantissaBits) - kExponentBias : 0;
  LevelChoice c;
  c.n = std::min(k, top);
  if (k < top && r >= p.scale(c.n + 1)) ++c.n;
  if (c.n == top) return c;
  const double lo = p.scale(c.n);
  double w = (r - lo) / (p.scale(c.n + 1) - lo);
  if (!(w > 0.0)) w = 0.0;
  if (w > 1.0) w = 1.0;
  c.w = w;
  return c;
}

LevelRead locate(const PreparedLevels& p, std::size_t n, double position, double ratio) noexcept {
  if (n > p.top_level()) invariant_failure("prepared sample level past the top level");
  LevelRead l;
  if (n == 0) {
    l.left = p.source->left;
    l.right = p.source->right;
  } else {
    l.left = p.levels[n - 1].left;
    l.right = p.levels[n - 1].right;
  }
  const double scale = p.scale(n);
  const double length = static_cast<double>(l.left.size());
  // Level 0's scale is 1, and x / 1 is x: the division is left out there.
  double x = std::isfinite(position) ? (n == 0 ? position : position / scale) : 0.0;
  if (p.looped) {
    if (!(x >= 0.0 && x < length)) {
      x = std::fmod(x, length);
      if (x < 0.0) x += length;
    }
  } else {
    x = std::min(length - 1.0, std::max(0.0, x));
  }
  l.x = x;
  l.ratio = std::min(ratio / scale, 2.0);
  return l;
}

StereoFrame blend(const dsp::SincSample& a, const dsp::SincSample& b, double w) noexcept {
  return {
      static_cast<float>(static_cast<double>(a.left) * (1.0 - w) + static_cast<double>(b.left) * w),
      static_cast<float>(static_cast<double>(a.right) * (1.0 - w) +
                         static_cast<double>(b.right) * w)};
}

template <std::size_t N>
std::array<StereoFrame, N> read_lanes(const PreparedLevels& p,
                                      const std::array<double, N>& positions,
                                      const std::array<double, N>& ratios) noexcept {
  std::array<LevelChoice, N> choice;
  std::array<dsp::SincReadRequest, N> requests;
  std::array<double, N> r{};
  for (std::size_t k = 0; k < N; ++k) {
    r[k] = usable_ratio(ratios[k]);
    choice[k] = choose(p, r[k]);
    const LevelRead l = locate(p, choice[k].n, positions[k], r[k]);
    requests[k] = {l.left, l.right, l.x, l.ratio};
  }
  std::array<dsp::SincSample, N> first{};
  auto batch = [&](std::array<dsp::SincSample, N>& out) {
    ++p.lane_batches;
    if constexpr (N == 8) {
      dsp::SincWindow::read8(out.data(), *p.kernel,
                             std::span<const dsp::SincReadRequest, 8>(requests), p.looped);
    } else {
      dsp::SincWindow::read4(out.data(), *p.kernel,
                             std::span<const dsp::SincReadRequest, 4>(requests), p.looped);
    }
  };
  batch(first);
  std::array<StereoFrame, N> out;
  bool any = false;
  for (std::size_t k = 0; k < N; ++k) {
    out[k] = {first[k].left, first[k].right};
    any = any || choice[k].w != 0.0;
  }
  if (!any) return out;
  for (std::size_t k = 0; k < N; ++k) {
    if (choice[k].w == 0.0) continue;
    const LevelRead l = locate(p, choice[k].n + 1, positions[k], r[k]);
    requests[k] = {l.left, l.right, l.x, l.ratio};
  }
  std::array<dsp::SincSample, N> second{};
  batch(second);
  for (std::size_t k = 0; k < N; ++k) {
    if (choice[k].w != 0.0) out[k] = blend(first[k], second[k], choice[k].w);
  }
  return out;
}

// The request and address of a located read, and the four rows of its bilinear blend
// asked of the cache: 64 binary32 taps (four cache lines) each, the second bandwidth
// block only when the read blends towards it.
dsp::SincAddress address_read(const PreparedLevels& p, const LevelRead& l,
                              dsp::SincReadRequest& request) noexcept {
  const double x = dsp::SincWindow::reduce_position(l.x, l.left.size(), p.looped);
  request = {l.left, l.right, x, l.ratio};
  const dsp::SincAddress a = dsp::SincWindow::locate(*p.kernel->table, x, l.ratio);
  const float* const row = a.read.row;
  const bool far = a.read.bandwidth_fraction != 0.0;
  for (std::size_t k = 0; k < dsp::kSincTaps; k += 16) {
    __builtin_prefetch(row + k);
    __builtin_prefetch(row + dsp::kSincRowStride + k);
    if (far) {
      __builtin_prefetch(row + dsp::kSincBlockStride + k);
      __builtin_prefetch(row + dsp::kSincBlockStride + dsp::kSincRowStride + k);
    }
  }
  return a;
}

constexpr std::size_t kMaxMany = 64;

// The lanes 0 .. count - 1 reordered so that the reads with bandwidth fraction 0 come
// first: a kernel batch of such reads skips the second bandwidth block, but one read
// with a fraction in a batch makes all of its lanes take both blocks. Every lane is
// read on its own, so the order changes no bits.
void order_by_block(const std::array<dsp::SincAddress, kMaxMany>& addresses,
                    const std::uint8_t* from, std::size_t count, std::uint8_t* lanes) noexcept {
  std::size_t near = 0;
  for (std::size_t j = 0; j < count; ++j) {
    if (addresses[from[j]].read.bandwidth_fraction == 0.0) lanes[near++] = from[j];
  }
  for (std::size_t j = 0; j < count; ++j) {
    if (addresses[from[j]].read.bandwidth_fraction != 0.0) lanes[near++] = from[j];
  }
}

// The two windows of a located read: in place where its 64 samples lie inside the
// channels, else gathered into `scratch` (128 samples), looped or clamped as the
// single read does it.
dsp::SincWindowPair window_of(const PreparedLevels& p, const dsp::SincReadRequest& q,
                              std::int64_t start, float* scratch) noexcept {
  const std::size_t length = q.left.size();
  if (start >= 0 && length >= dsp::kSincTaps &&
      static_cast<std::uint64_t>(start) <= length - dsp::kSincTaps && q.right.size() >= length) {
    return {q.left.data() + start, q.right.data() + start};
  }
  return dsp::SincWindow::gather_wrapped(q.left, q.right, start, p.looped, scratch);
}

// One kernel batch of N lanes over the first `real` (1..N) of `lanes`; the lanes past
// them repeat the last real one, so a short batch keeps its block-skipping and its
// outputs past `real` are dropped.
template <std::size_t N>
void read_batch(const PreparedLevels& p, const std::array<dsp::SincReadRequest, kMaxMany>& requests,
                const std::array<dsp::SincAddress, kMaxMany>& addresses, const std::uint8_t* lanes,
                std::size_t real, std::array<dsp::SincSample, kMaxMany>& out) noexcept {
  dsp::SincRowRef reads[N];
  dsp::SincWindowPair windows[N];
  float scratch[N][2 * dsp::kSincTaps];
  for (std::size_t j = 0; j < N; ++j) {
    const std::size_t k = lanes[j < real ? j : real - 1];
    reads[j] = addresses[k].read;
    windows[j] = window_of(p, requests[k], addresses[k].start, scratch[j]);
  }
  dsp::SincSample got[N];
  ++p.lane_batches;
  if constexpr (N == 8) {
    p.kernel->read8(got, reads, windows);
  } else {
    p.kernel->read4(got, reads, windows);
  }
  for (std::size_t j = 0; j < real; ++j) out[lanes[j]] = got[j];
}

// The reads of `lanes` (indices into `requests`) into `out` at the same indices: batches
// of eight, then the rest in one batch of four (padded). A single read's sum is one
// long dependency chain, so a padded batch of four takes no longer than one read and
// less than two. Every form gives a request the bits of the single read with the same
// kernel set.
void read_requests(const PreparedLevels& p,
                   const std::array<dsp::SincReadRequest, kMaxMany>& requests,
                   const std::array<dsp::SincAddress, kMaxMany>& addresses,
                   const std::uint8_t* lanes, std::size_t count,
                   std::array<dsp::SincSample, kMaxMany>& out) noexcept {
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) read_batch<8>(p, requests, addresses, lanes + k, 8, out);
  while (k < count) {
    const std::size_t real = std::min<std::size_t>(count - k, 4);
    read_batch<4>(p, requests, addresses, lanes + k, real, out);
    k += real;
  }
}

}  // namespace

void PreparedLevels::read_many(std::span<const double> positions, std::span<const double> ratios,
                               std::span<StereoFrame> out) const noexcept {
  const std::size_t count = out.size();
  if (count > kMaxMany || positions.size() != count || ratios.size() != count) {
    invariant_failure("a many-read of the prepared sample with mismatched or too many lanes");
  }
  std::array<LevelChoice, kMaxMany> choice;
  std::array<double, kMaxMany> r;
  std::array<dsp::SincReadRequest, kMaxMany> requests;
  std::array<std::uint8_t, kMaxMany> lanes;
  std::array<std::uint8_t, kMaxMany> blended;
  std::size_t blend_count = 0;
  std::array<dsp::SincAddress, kMaxMany> addresses;
  for (std::size_t k = 0; k < count; ++k) {
    r[k] = usable_ratio(ratios[k]);
    choice[k] = choose(*this, r[k]);
    addresses[k] = address_read(*this, locate(*this, choice[k].n, positions[k], r[k]), requests[k]);
    lanes[k] = static_cast<std::uint8_t>(k);
    if (choice[k].w != 0.0) blended[blend_count++] = static_cast<std::uint8_t>(k);
  }
  std::array<dsp::SincReadRequest, kMaxMany> next;
  std::array<dsp::SincAddress, kMaxMany> next_addresses;
  for (std::size_t j = 0; j < blend_count; ++j) {
    const std::size_t k = blended[j];
    next_addresses[k] =
        address_read(*this, locate(*this, choice[k].n + 1, positions[k], r[k]), next[k]);
  }
  std::array<std::uint8_t, kMaxMany> order;
  order_by_block(addresses, lanes.data(), count, order.data());
  std::array<dsp::SincSample, kMaxMany> first;
  read_requests(*this, requests, addresses, order.data(), count, first);
  for (std::size_t k = 0; k < count; ++k) out[k] = {first[k].left, first[k].right};
  if (blend_count == 0) return;
  order_by_block(next_addresses, blended.data(), blend_count, order.data());
  std::array<dsp::SincSample, kMaxMany> second;
  read_requests(*this, next, next_addresses, order.data(), blend_count, second);
  for (std::size_t j = 0; j < blend_count; ++j) {
    const std::size_t k = blended[j];
    out[k] = blend(first[k], second[k], choice[k].w);
  }
}

StereoFrame PreparedLevels::read_level(std::size_t n, double position,
                                       double ratio) const noexcept {
  const LevelRead l = locate(*this, n, position, ratio);
  const dsp::SincSample s =
      dsp::SincWindow::address(*kernel, l.left, l.right, l.x, l.ratio, looped);
  return {s.left, s.right};
}

StereoFrame PreparedLevels::read(double position, double ratio) const noexcept {
  const double r = usable_ratio(ratio);
  const LevelChoice c = choose(*this, r);
  const StereoFrame first = read_level(c.n, position, r);
  if (c.w == 0.0) return first;
  const StereoFrame second = read_level(c.n + 1, position, r);
  return blend({first.left, first.right}, {second.left, second.right}, c.w);
}

std::array<StereoFrame, 8> PreparedLevels::read_lanes8(
    const std::array<double, 8>& positions, const std::array<double, 8>& ratios) const noexcept {
  return read_lanes(*this, positions, ratios);
}

std::array<StereoFrame, 4> PreparedLevels::read_lanes4(
    const std::array<double, 4>& positions, const std::array<double, 4>& ratios) const noexcept {
  return read_lanes(*this, positions, ratios);
}

}  // namespace synth
