// Peak memory and time of a five-minute stereo full-mix export (decode, master
// volume, 16-bit WAV through the temporary file). Speed and pitch stay at their
// neutral values: the phase vocoder's own cost is measured by its library.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "codec/wav_export.h"
#include "tamblin/export_job.h"
#include "testing/temp_dir.h"

namespace {

double peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_FiveMinuteStereoExport(benchmark::State& state) {
  testing_support::TempDir dir;
  constexpr std::uint32_t kRate = 44100;
  constexpr std::size_t kFrames = std::size_t{kRate} * 300;
  const auto song = dir / "song.wav";
  {
    std::vector<float> samples(2 * kFrames);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.3f * std::sin(static_cast<float>(i % 4410) * 0.00142f);
    (void)codec::write_wav_export(
        song, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), kRate));
  }
  tamblin::PracticeSession session;
  session.currentAudioPath = song.string();
  session.masterVolume = 0.8f;
  const double before = peak_rss_mib();
  for (auto _ : state) {
    auto r = tamblin::export_mix_blocking(session, tamblin::ExportRequest{}, dir / "mix.wav");
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.counters["peak_growth_MiB"] = peak_rss_mib() - before;
  state.counters["audio_MiB"] =
      static_cast<double>(2 * kFrames * sizeof(float)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FiveMinuteStereoExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
