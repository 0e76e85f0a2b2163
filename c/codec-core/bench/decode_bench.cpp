// Decoding five minutes of a stereo song as MP3, FLAC, Vorbis and AAC, the files users
// time against the ffmpeg command line, and a WAV copy, timed against sox
// (scripts/compare-tools does, in one run).
// With SUITE_COMPARE_INPUT naming an audio file, each entry decodes that file
// instead of its generated one. Items are decoded frames; the time is the call
// alone, without freeing the buffer it returns.
//
//   build/default/c/codec-core/codec_core_bench --benchmark_filter=Decode5Min

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "codec/decode.h"
#include "codec/wav_export.h"

namespace {

namespace fs = std::filesystem;

bool sh(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Five minutes of a bass and a chord over pink noise, encoded by `encode` ({in},
// {out}); kept in the temporary folder between runs.
fs::path generated(const std::string& name, std::string encode) {
  const fs::path dir = fs::temp_directory_path();
  const fs::path wav = dir / "codec-bench-song-5min.wav";
  const fs::path out = dir / name;
  if (fs::exists(out)) return out;
  if (!fs::exists(wav)) {
    const fs::path part = dir / "codec-bench-song-5min.part.wav";
    if (!sh("sox -n -r 44100 -b 16 '" + part.string() +
            "' synth 300 sine 110 sine 220.5 sine 277.2 sine 329.6 pinknoise pinknoise "
            "tremolo 2 40 remix 1v0.5,2v0.4,3v0.3,5v0.3 1v0.5,2v0.3,4v0.3,6v0.3 norm -1"))
      return {};
    std::error_code ec;
    fs::rename(part, wav, ec);
    if (ec) return {};
  }
  // Encoded beside and renamed, so that an interrupted run leaves no half file.
  const fs::path part = dir / (name + ".part" + out.extension().string());
  encode.replace(encode.find("{in}"), 4, "'" + wav.string() + "'");
  encode.replace(encode.find("{out}"), 5, "'" + part.string() + "'");
  if (!sh(encode + " >/dev/null 2>&1")) return {};
  std::error_code ec;
  fs::rename(part, out, ec);
  return ec ? fs::path{} : out;
}

void decode(benchmark::State& state, const std::string& name, const std::string& encode) {
  const char* given = std::getenv("SUITE_COMPARE_INPUT");
  const fs::path file = given ? fs::path(given) : generated(name, encode);
  if (file.empty()) {
    state.SkipWithError("sox or the encoder could not make the test file");
    return;
  }
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto decoded = codec::decode_audio_file(file);
    if (!decoded) {
      state.SkipWithError(decoded.error().message().c_str());
      return;
    }
    frames = decoded->frames();
    benchmark::DoNotOptimize(decoded->samples.data());
    // The decode ends when it returns; the buffer is freed whenever its holder
    // drops the song.
    state.PauseTiming();
    { const pcm::AudioBuffer dropped = std::move(*decoded); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
  state.counters["frames"] = static_cast<double>(frames);
}

void BM_Decode5MinMp3(benchmark::State& state) {
  decode(state, "codec-bench-song-5min.mp3", "lame --quiet {in} {out}");
}
BENCHMARK(BM_Decode5MinMp3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Decode5MinFlac(benchmark::State& state) {
  decode(state, "codec-bench-song-5min.flac", "flac -s -f -o {out} {in}");
}
BENCHMARK(BM_Decode5MinFlac)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Decode5MinVorbis(benchmark::State& state) {
  decode(state, "codec-bench-song-5min.ogg", "oggenc -Q -o {out} {in}");
}
BENCHMARK(BM_Decode5MinVorbis)->Unit(benchmark::kMillisecond)->Iterations(1);

// AAC in MP4 as ffmpeg's own encoder writes it, the usual .m4a of a converter.
void BM_Decode5MinAac(benchmark::State& state) {
  decode(state, "codec-bench-song-5min.m4a", "ffmpeg -v error -i {in} -c:a aac -y {out}");
}
BENCHMARK(BM_Decode5MinAac)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 16-bit WAV read and written back as 16-bit WAV: the copy users time against
// `sox in.wav out.wav`. The counters split the time into its read and its write.
void BM_WavCopy5MinStereo(benchmark::State& state) {
  const char* given = std::getenv("SUITE_COMPARE_INPUT");
  const fs::path file =
      given ? fs::path(given) : generated("codec-bench-song-5min.copy.wav", "cp {in} {out}");
  if (file.empty()) {
    state.SkipWithError("sox could not make the test file");
    return;
  }
  const fs::path out = fs::temp_directory_path() / "codec-bench-wav-copy.wav";
  double read = 0.0, write = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto decoded = codec::decode_audio_file(file);
    if (!decoded) {
      state.SkipWithError(decoded.error().message().c_str());
      return;
    }
    const auto middle = std::chrono::steady_clock::now();
    if (auto written = codec::write_wav_export(out, *decoded); !written) {
      state.SkipWithError(written.error().message().c_str());
      return;
    }
    const auto end = std::chrono::steady_clock::now();
    read += std::chrono::duration<double>(middle - start).count();
    write += std::chrono::duration<double>(end - middle).count();
    state.PauseTiming();
    { const pcm::AudioBuffer dropped = std::move(*decoded); }
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove(out, ec);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["read_s"] = read / runs;
  state.counters["write_s"] = write / runs;
}
BENCHMARK(BM_WavCopy5MinStereo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
