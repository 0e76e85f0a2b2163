#include <benchmark/benchmark.h>

#include <array>

#include "synth/voice_bank.h"

namespace {

using namespace synth;

// A voice whose node state is a fixed 2 KiB block, about what a small patch carries.
struct StateVoice {
  bool on = false;
  std::array<double, 256> nodes{};
  PerformanceSmoothers perf;
  TransportWindow window;
  AdsrControls controls{5.0f, 150.0f, 0.7f, 250.0f};
  AdsrLaw env{48000.0f, controls, false};
  VoiceBroadcastState broadcast;

  bool sounding() const { return on; }
  bool key_gated() const { return on; }
  bool fading() const { return false; }
  void release() { on = false; }
  void start(const MonoVoiceStart&) { on = true; }
  void configure_glide(const MonoControls&) {}
  PerformanceSmoothers& smoothers() { return perf; }
  bool copy_state_from(const StateVoice& o) {
    *this = o;
    return true;
  }
  bool same_topology(const StateVoice&) const { return true; }
  TransportWindow& transport() { return window; }
  const TransportWindow& transport() const { return window; }
  std::uint32_t oversampling_factor() const { return 1; }
  AdsrLaw& envelope() { return env; }
  VoiceBroadcastState& broadcast_state() { return broadcast; }
};

using Bank = VoiceBank<StateVoice>;

Bank bank_with(std::int64_t sounding) {
  Bank b = Bank::create(BankSpec::poly(64), [](std::size_t) { return StateVoice{}; });
  for (std::int64_t i = 0; i < sounding; ++i) b.voice(static_cast<std::size_t>(i)).on = true;
  return b;
}

// The whole voice state of a 64-voice twin into the bank.
void BM_CopyStateFrom64(benchmark::State& state) {
  Bank a = bank_with(state.range(0));
  const Bank twin = bank_with(state.range(0));
  for (auto _ : state) {
    a.copy_state_from(twin);
    benchmark::DoNotOptimize(a.voice(0).nodes.data());
  }
}
BENCHMARK(BM_CopyStateFrom64)->Arg(3)->Arg(64);

// A cold frame of 64 voices taken and put back, with the given number sounding.
void BM_ColdFrameCaptureRestore64(benchmark::State& state) {
  Bank a = bank_with(state.range(0));
  ColdFrame<StateVoice> frame{bank_with(0), {}, true};
  for (auto _ : state) {
    a.capture_cold_frame(frame);
    a.restore_cold_frame(frame);
    benchmark::DoNotOptimize(a.voice(0).nodes.data());
  }
}
BENCHMARK(BM_ColdFrameCaptureRestore64)->Arg(3)->Arg(64);

}  // namespace
