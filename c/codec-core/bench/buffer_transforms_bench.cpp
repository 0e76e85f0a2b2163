// The whole-buffer transforms users compare with other tools: speed 0.85 and
// +2 semitones through the vocoder, and 44.1 → 48 kHz through the resampler.
// With SUITE_COMPARE_INPUT naming an audio file (scripts/compare-tools sets it)
// they run on that file's decoded samples, else on a generated stereo minute.
// Items are input frames; the counter level_dB is the output's RMS level
// relative to the input's. With SUITE_COMPARE_OUTPUT naming a file, the last
// output is written there as 16-bit WAV (for the script to measure).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <vector>

#include "codec/buffer_transforms.h"
#include "codec/decode.h"
#include "codec/wav_export.h"
#include "resample/convert.h"

namespace {

// A stereo minute of two detuned tones over noise from a fixed generator.
pcm::AudioBuffer generated_minute() {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::size_t kFrames = kRate * 60;
  std::vector<float> s(kFrames * 2);
  std::uint64_t state = 1;
  for (std::size_t i = 0; i < kFrames; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const float noise =
        static_cast<float>(static_cast<std::int64_t>(state >> 11) % 2001 - 1000) * 1e-4f;
    const double t = static_cast<double>(i) / kRate;
    s[2 * i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * t)) + noise;
    s[2 * i + 1] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 221.0 * t)) - noise;
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(s), kRate);
}

const pcm::AudioBuffer& input() {
  static const pcm::AudioBuffer buffer = [] {
    if (const char* path = std::getenv("SUITE_COMPARE_INPUT"))
      if (auto decoded = codec::decode_audio_file(path)) return std::move(*decoded);
    return generated_minute();
  }();
  return buffer;
}

double level_db(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0 : 10.0 * std::log10(sum / static_cast<double>(x.size()));
}

template <class Transform>
void run(benchmark::State& state, Transform transform) {
  const pcm::AudioBuffer& in = input();
  std::vector<float> last;
  for (auto _ : state) {
    auto out = transform(in);
    if (!out) {
      state.SkipWithError("the transform failed");
      return;
    }
    last = std::move(out->samples);
    benchmark::DoNotOptimize(last.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.frames()));
  state.counters["level_dB"] = level_db(last) - level_db(in.samples);
  if (const char* path = std::getenv("SUITE_COMPARE_OUTPUT")) {
    const pcm::AudioBuffer out(in.layout, std::move(last), in.sample_rate, false);
    if (!codec::write_wav_export(path, out)) state.SkipWithError("the output could not be written");
  }
}

void BM_TimeStretchSpeed085(benchmark::State& state) {
  run(state, [](const pcm::AudioBuffer& b) { return codec::time_stretch_buffer(b, 1.0f / 0.85f); });
}
BENCHMARK(BM_TimeStretchSpeed085)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TimeStretch125(benchmark::State& state) {
  run(state, [](const pcm::AudioBuffer& b) { return codec::time_stretch_buffer(b, 1.25f); });
}
BENCHMARK(BM_TimeStretch125)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TimeStretch200(benchmark::State& state) {
  run(state, [](const pcm::AudioBuffer& b) { return codec::time_stretch_buffer(b, 2.0f); });
}
BENCHMARK(BM_TimeStretch200)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PitchShiftPlus2(benchmark::State& state) {
  run(state, [](const pcm::AudioBuffer& b) { return codec::pitch_shift_buffer(b, 2.0f); });
}
BENCHMARK(BM_PitchShiftPlus2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResampleTo48k(benchmark::State& state) {
  run(state, [](const pcm::AudioBuffer& b) { return resample::resample_to_rate(b, 48000); });
}
BENCHMARK(BM_ResampleTo48k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole conversion command users time against `sox in.wav -r 48000 out.wav
// rate -v`: the WAV named by SUITE_COMPARE_INPUT read, converted to
// SUITE_COMPARE_RATE Hz (48000 unless given) and written as 16-bit WAV to
// SUITE_COMPARE_OUTPUT (a temporary file unless given); an output name ending in
// ".f32" gets the converted samples as raw interleaved 32-bit floats instead, for
// measuring what lies below 16 bits. The counters split the time into the read,
// the conversion and the write.
void BM_ResampleWavFile(benchmark::State& state) {
  const char* given = std::getenv("SUITE_COMPARE_INPUT");
  if (!given) {
    state.SkipWithError("SUITE_COMPARE_INPUT names no WAV file");
    return;
  }
  const char* rate_text = std::getenv("SUITE_COMPARE_RATE");
  const auto rate =
      static_cast<std::uint32_t>(rate_text ? std::strtoul(rate_text, nullptr, 10) : 48000);
  const char* named = std::getenv("SUITE_COMPARE_OUTPUT");
  const std::filesystem::path out =
      named ? std::filesystem::path(named)
            : std::filesystem::temp_directory_path() / "codec-bench-resampled.wav";
  const bool raw = out.extension() == ".f32";
  double read = 0.0, convert = 0.0, write = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto decoded = codec::decode_audio_file(given);
    if (!decoded) {
      state.SkipWithError(decoded.error().message().c_str());
      return;
    }
    const auto decoded_at = std::chrono::steady_clock::now();
    auto converted = resample::resample_to_rate(*decoded, rate);
    if (!converted) {
      state.SkipWithError("the conversion failed");
      return;
    }
    const auto converted_at = std::chrono::steady_clock::now();
    if (raw) {
      std::FILE* f = std::fopen(out.c_str(), "wb");
      const std::size_t n = converted->samples.size();
      const bool ok = f && std::fwrite(converted->samples.data(), sizeof(float), n, f) == n;
      if (f) std::fclose(f);
      if (!ok) {
        state.SkipWithError("the raw output could not be written");
        return;
      }
    } else if (auto written = codec::write_wav_export(out, *converted); !written) {
      state.SkipWithError(written.error().message().c_str());
      return;
    }
    const auto end = std::chrono::steady_clock::now();
    read += std::chrono::duration<double>(decoded_at - start).count();
    convert += std::chrono::duration<double>(converted_at - decoded_at).count();
    write += std::chrono::duration<double>(end - converted_at).count();
  }
  if (!named) {
    std::error_code ec;
    std::filesystem::remove(out, ec);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["read_s"] = read / runs;
  state.counters["resample_s"] = convert / runs;
  state.counters["write_s"] = write / runs;
}
BENCHMARK(BM_ResampleWavFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
