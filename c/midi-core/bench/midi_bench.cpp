/*
 * Measures reading and writing of large MIDI files and time lookups in a long tempo map, all on
 * generated data. Each benchmark builds its input before the state loop, so the setup is not
 * timed. Results go through DoNotOptimize so that the compiler cannot drop the work, and the item
 * or byte totals turn the times into throughput.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "midi/smf_format0.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"
#include "midi/tempo_map.h"
#include "testing/peak_memory.h"

namespace {

// A format 1 file of `bytes` size or a little more: one track of notes in running
// status (three bytes an event), cycling over keys and channels 0..3.
std::vector<std::uint8_t> large_file(std::size_t bytes) {
  std::vector<std::uint8_t> track;
  // The last pass overshoots by at most 6 bytes and the end event adds 4, so 64 spare bytes
  // prevent a reallocation.
  track.reserve(bytes + 64);
  std::uint32_t n = 0;
  while (track.size() < bytes) {
    const auto channel = static_cast<std::uint8_t>((n / 4096) % 4);
    const auto key = static_cast<std::uint8_t>(24 + n % 72);
    // Running status repeats the last status byte, so a new one is needed exactly when the channel
    // changes, every 4096 notes. Without it the notes would stay on the old channel.
    if (n % 4096 == 0)
      track.push_back(0x00), track.push_back(0x90 | channel), track.push_back(key),
          track.push_back(100);
    else
      track.insert(track.end(), {0x00, key, 100});
    // A real note-off would need its own status byte and end the running status.
    track.insert(track.end(), {0x01, key, 0});  // velocity 0 ends the note
    ++n;
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // The header chunk holds 6 bytes: format 1, one track, and 0x01E0 = 480 ticks per quarter note.
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                    1,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const auto length = static_cast<std::uint32_t>(track.size());
  // The length is big-endian and counts the end event too, so it is taken after that event is
  // added. The shift must be signed, since the loop ends at -8.
  for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<std::uint8_t>(length >> s));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

void BM_ParseSmf32MiB(benchmark::State& state) {
  const auto file = large_file(32u << 20);
  for (auto _ : state) {
    auto imported = midi::parse_smf(file);
    if (!imported) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(imported);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["peak_MiB"] = testing_support::peak_resident_mib();
}
BENCHMARK(BM_ParseSmf32MiB)->Unit(benchmark::kMillisecond);

void BM_EncodeSmf262144Notes(benchmark::State& state) {
  std::vector<midi::ExportTrack> tracks(4);
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    tracks[t].channel = static_cast<std::uint8_t>(t);
    tracks[t].name = "Track";
    for (std::uint64_t i = 0; i < 262'144 / 4; ++i) {
      // Notes start every 120 ticks and last 240, so neighbours overlap, but always on different
      // keys.
      tracks[t].notes.push_back(
          {i * 120, i * 120 + 240, static_cast<std::uint8_t>(36 + i % 48), 90});
    }
  }
  // The first value lies 120 ticks past the end of the last note.
  const midi::SmfExportHeader header{262'144 / 4 * 120 + 240, 500'000, 480};
  const midi::ExportTempos tempos{{{0, 500'000}}, midi::TimeSignature{4, 4}};
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = midi::encode_smf(header, tracks, tempos, {});
    if (!bytes) state.SkipWithError("encode failed");
    size = bytes->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 262'144));
  state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_EncodeSmf262144Notes)->Unit(benchmark::kMillisecond);

// A melody of the largest size: 262,144 notes and as many bend points, one of
// each every 120 ticks, in order.
void BM_WriteFormat0262144NotesAndBends(benchmark::State& state) {
  constexpr std::uint64_t kCount = 262'144;
  midi::ExportTrack track{"Lead", {}, std::nullopt, 0};
  std::vector<midi::SmfBend> bends;
  track.notes.reserve(kCount);
  bends.reserve(kCount);
  for (std::uint64_t i = 0; i < kCount; ++i) {
    track.notes.push_back({i * 120, i * 120 + 110, static_cast<std::uint8_t>(36 + i % 48), 90});
    // Bends fall between note starts and run from -1.0 to 1.0 in steps of 0.25.
    bends.push_back({0, i * 120 + 60, static_cast<float>(i % 9) * 0.25f - 1.0f});
  }
  const midi::SmfExportHeader song{kCount * 120, 500'000, 960};
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = midi::write_format0(song, track, bends, {}, 2);
    if (!bytes) state.SkipWithError("write failed");
    size = bytes->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
  state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_WriteFormat0262144NotesAndBends)->Unit(benchmark::kMillisecond);

void BM_TickAtSeconds10000TempoPoints(benchmark::State& state) {
  std::vector<midi::Tempo> tempos;
  for (std::uint32_t i = 0; i < 10'000; ++i)
    tempos.push_back({i * 960ull, 300'000 + (i % 97) * 4'000});
  auto map = midi::TempoMap::create(960, tempos, {});
  // The end lies 960 ticks after the last tempo change, so the final tempo also covers a full
  // stretch.
  const double end = map->seconds_at_tick(10'000ull * 960);
  double s = 0.0;
  for (auto _ : state) {
    // Each step covers about 0.0618 percent of the map. The fraction does not divide it evenly, so
    // each pass after a wrap hits different times.
    s += 0.6180339887 * end / 1000.0;
    if (s > end) s -= end;
    benchmark::DoNotOptimize(map->tick_at_seconds(s));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TickAtSeconds10000TempoPoints);

}  // namespace
