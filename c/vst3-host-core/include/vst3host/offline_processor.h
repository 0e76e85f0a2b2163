#pragma once
// OfflineProcessor: what the offline bounce needs of a prepared plug-in instance
// (opened for offline processing with a maximum block of 4096 frames). The hosted
// instance implements it; tests use a fake.

#include <cstdint>
#include <expected>
#include <span>

#include "vst3host/host_error.h"

namespace vst3host {

class OfflineProcessor {
 public:
  virtual ~OfflineProcessor() = default;

  // Processes left.size() frames (== right.size(), at most 4096) in place. [worker]
  virtual std::expected<void, Vst3HostError> bounce(std::span<float> left,
                                                    std::span<float> right) = 0;
  // No reload or I/O change was requested and the latency is still the one the
  // instance was prepared with. [worker]
  virtual bool bounce_still_valid() const = 0;
  // The latency the instance reports, in samples. [worker]
  virtual std::uint32_t latency_samples() const = 0;
};

}  // namespace vst3host
