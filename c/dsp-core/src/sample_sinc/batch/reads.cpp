/*
 * Runs sinc reads in batches of four or eight: each position and ratio becomes a table row and a
 * window start, each window is taken from both channels, and one kernel call forms all results.
 * read4 and read8 first bring huge positions into range and then work out the addresses, while
 * read4_at and read8_at take addresses already made. Both eight-read paths check the channel
 * lengths before they meet in read8_located. Windows may point into the caller's samples or into
 * stack scratch, so they serve only that one kernel call.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/sample_sinc/reader.h"
#include "sample_sinc/window/channels.h"

namespace dsp {

namespace {

// 2 to the power 63, the first positive double too large for std::int64_t.
constexpr double kTwo63 = 9223372036854775808.0;

// NaN and infinity must not count here: reduce_position returns them unchanged, so read4 and read8
// would call themselves without end.
bool needs_reduction(std::span<const SincReadRequest> requests) noexcept {
  return std::any_of(requests.begin(), requests.end(), [](const SincReadRequest& q) {
    return std::isfinite(q.position) && std::abs(q.position) >= kTwo63;
  });
}

// Eight located reads: their windows (shared in place where the requests allow, else
// gathered), then the kernel.
void read8_located(SincSample* out, const SincKernels& kernels,
                   std::span<const SincReadRequest, 8> requests, const SincRowRef* reads,
                   const std::int64_t* starts, bool wrap) noexcept {
  SincWindowPair windows[8];
  // One row per read, the left window in the first half and the right window in the second.
  float scratch[8][2 * kSincTaps];
  for (std::size_t k = 0; k < 8; ++k) {
    if (const auto direct = SincWindow::direct_window(requests, starts, k)) {
      windows[k] = *direct;
    } else {
      windows[k] = SincWindow::gather_wrapped(requests[k].left, requests[k].right, starts[k],
                                              wrap, scratch[k]);
    }
  }
  kernels.read8(out, reads, windows);
}

}  // namespace

// Positions below 2^63 in magnitude keep their exact value. With wrap and three samples, 2^63
// becomes 2, its remainder.
void normalise_reader_positions(std::span<SincReadRequest> requests, bool wrap) noexcept {
  for (SincReadRequest& q : requests) {
    q.position = SincWindow::reduce_position(q.position, q.left.size(), wrap);
  }
}

void SincWindow::read4(SincSample* out, const SincKernels& kernels,
                       std::span<const SincReadRequest, 4> requests, bool wrap) noexcept {
  // The requests are const, so a copy is reduced. After that no finite position reaches 2^63, and
  // the nested call goes straight on.
  if (needs_reduction(requests)) {
    std::array<SincReadRequest, 4> reduced;
    std::copy(requests.begin(), requests.end(), reduced.begin());
    normalise_reader_positions(reduced, wrap);
    read4(out, kernels, std::span<const SincReadRequest, 4>(reduced), wrap);
    return;
  }
  SincAddress addresses[4];
  for (std::size_t k = 0; k < 4; ++k) {
    addresses[k] = locate(*kernels.table, requests[k].position, requests[k].ratio);
  }
  read4_at(out, kernels, requests, addresses, wrap);
}

void SincWindow::read8(SincSample* out, const SincKernels& kernels,
                       std::span<const SincReadRequest, 8> requests, bool wrap) noexcept {
  if (needs_reduction(requests)) {
    std::array<SincReadRequest, 8> reduced;
    std::copy(requests.begin(), requests.end(), reduced.begin());
    normalise_reader_positions(reduced, wrap);
    read8(out, kernels, std::span<const SincReadRequest, 8>(reduced), wrap);
    return;
  }
  // Needed even though direct_window tests the right channel: that test would miss one that is
  // shorter than the left but still covers the window.
  for (const SincReadRequest& q : requests) check_sinc_channels(q.left, q.right);
  SincRowRef reads[8];
  std::int64_t starts[8];
  bool addressed = false;
  if (kernels.address8 != nullptr) {
    double positions[8], ratios[8];
    for (std::size_t k = 0; k < 8; ++k) {
      positions[k] = requests[k].position;
      ratios[k] = requests[k].ratio;
    }
    addressed = kernels.address8(kernels.table->data(), positions, ratios, reads, starts);
  }
  // A single position or ratio outside the fast range makes address8 refuse the whole batch, and
  // then all eight are located one by one.
  if (!addressed) {
    for (std::size_t k = 0; k < 8; ++k) {
      const SincAddress a = locate(*kernels.table, requests[k].position, requests[k].ratio);
      reads[k] = a.read;
      starts[k] = a.start;
    }
  }
  read8_located(out, kernels, requests, reads, starts, wrap);
}

void SincWindow::read4_at(SincSample* out, const SincKernels& kernels,
                          std::span<const SincReadRequest, 4> requests,
                          const SincAddress* addresses, bool wrap) noexcept {
  SincRowRef reads[4];
  SincWindowPair windows[4];
  float scratch[4][2 * kSincTaps];
  for (std::size_t k = 0; k < 4; ++k) {
    const SincReadRequest& q = requests[k];
    // select_sinc_window looks at the left length only, so without this check a shorter right
    // channel could be read past its end.
    check_sinc_channels(q.left, q.right);
    reads[k] = addresses[k].read;
    windows[k] = select_sinc_window(q.left, q.right, addresses[k].start, wrap, scratch[k]);
  }
  kernels.read4(out, reads, windows);
}

// Entry k of addresses must belong to request k; positions and ratios are not looked at again
// here.
void SincWindow::read8_at(SincSample* out, const SincKernels& kernels,
                          std::span<const SincReadRequest, 8> requests,
                          const SincAddress* addresses, bool wrap) noexcept {
  for (const SincReadRequest& q : requests) check_sinc_channels(q.left, q.right);
  SincRowRef reads[8];
  std::int64_t starts[8];
  for (std::size_t k = 0; k < 8; ++k) {
    reads[k] = addresses[k].read;
    starts[k] = addresses[k].start;
  }
  read8_located(out, kernels, requests, reads, starts, wrap);
}

}  // namespace dsp
