/*
 * Builds a studio together with its control side and the gains that a mixing call borrows. Tests
 * write frame records and inserts straight into the studio, without going through the control
 * side. The probe insert notes what is done to it: calls, the last transport, resets and
 * destruction.
 */
#pragma once
// Small studios and probe inserts shared by the studio tests.

#include <atomic>
#include <memory>
#include <vector>

#include "playback/studio.h"

namespace studio_test {

using namespace playback;

// Passes audio through unchanged and reports a fixed latency; counts calls.
struct ProbeInsert final : InsertProcessor {
  explicit ProbeInsert(std::uint64_t latency, std::atomic<int>* destroyed = nullptr)
      : latency_(latency), destroyed_(destroyed) {}
  ~ProbeInsert() override {
    if (destroyed_) ++*destroyed_;
  }
  std::uint64_t latency() const noexcept override { return latency_; }
  void process(std::span<float>, std::span<float>, InsertTransport t) noexcept override {
    ++processed;
    last = t;
  }
  void reset() noexcept override { ++resets; }

  // A test may change this between runs through the reference that install returns.
  std::uint64_t latency_;
  // Not owned. It may be null; otherwise it must outlive the probe, whose destructor adds to it.
  std::atomic<int>* destroyed_;
  int processed = 0;
  int resets = 0;
  InsertTransport last;
};

struct Fixture {
  std::unique_ptr<Studio> studio;
  StudioControls controls;
  std::vector<GainSmoother> gains;
  GainSmoother master;

  explicit Fixture(std::size_t tracks, StudioConfig config = {}) {
    config.track_count = tracks;
    auto [s, c] = build_studio(config);
    studio = std::move(s);
    controls = std::move(c);
    gains.assign(tracks, GainSmoother{});
    master = GainSmoother{};
  }

  // The result points at master, so the fixture must outlive it.
  StudioGains lend() { return StudioGains{gains, &master, nullptr}; }

  // Marks frames [0, count) valid with read positions start + j, gains 1.
  void valid_records(std::size_t count, double start = 0.0) {
    // The third field is the position just after the frame, one further on at normal speed.
    for (std::size_t j = 0; j < count; ++j)
      studio->frames[j] = StudioFrame{1, start + double(j), start + double(j) + 1.0, 1.0f, 1.0f};
  }
  void invalid_records(std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) studio->frames[j] = StudioFrame{};
  }
  // The studio owns the probe, so the reference holds only until that track gets another insert.
  ProbeInsert& install(std::size_t track, std::uint64_t latency) {
    auto probe = std::make_unique<ProbeInsert>(latency);
    ProbeInsert& ref = *probe;
    studio->inserts[track] = std::move(probe);
    return ref;
  }
};

}  // namespace studio_test
