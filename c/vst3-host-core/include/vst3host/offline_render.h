#pragma once
// Offline render of one interleaved stereo buffer through a prepared plug-in, in
// blocks of 4096 frames, with the plug-in's latency compensated so that output
// frame n lines up with input frame n. The buffer is processed in place.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>

#include "vst3host/host_error.h"
#include "vst3host/offline_processor.h"

namespace vst3host {

inline constexpr std::uint32_t kMaxInsertLatency = 131072;  // samples
inline constexpr std::uint64_t kOfflineBlockFrames = 4096;

// Called once per change of the whole-number percentage with the export-job
// fraction 0.75 + 0.1 * done (done = processed / total frames). [worker]
using BounceProgress = std::function<void(float fraction)>;

// Fails with "invalid audio configuration: insert latency out of range" (latency
// above 131072) or "... expected interleaved stereo" (odd sample count) before
// any processing, with the layout-change error when the plug-in stops being
// valid, or with the plug-in's own error. `percent` (0..100) is stored only when
// its value changes. No allocation. [worker]
std::expected<void, Vst3HostError> bounce_interleaved(OfflineProcessor& processor,
                                                      std::span<float> samples,
                                                      std::uint32_t latency,
                                                      std::atomic<std::uint32_t>& percent);

// The same, also calling `progress` on every percentage change.
std::expected<void, Vst3HostError> bounce_interleaved_with_progress(
    OfflineProcessor& processor, std::span<float> samples, std::uint32_t latency,
    std::atomic<std::uint32_t>& percent, const BounceProgress& progress);

}  // namespace vst3host
