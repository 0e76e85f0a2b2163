// Fingerprinting a 1 GiB file (a sparse one, so the disk is not filled: the
// read comes from the page cache and hashing dominates), with the memory it adds;
// comparing two project states whose documents are equal copies holding a clip
// of 10,000 notes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "ludmark/domain/project_state.h"
#include "ludmark/infra/project/asset_links.h"
#include "testing/peak_memory.h"
#include "testing/temp_dir.h"

namespace {

// Times two costs of checking whether content is unchanged: hashing a file and comparing whole
// documents. The first benchmark makes its file before the memory probe and the loop start, so
// setup is not measured. The second gets its two documents from project_with_notes(), which must
// return equal values for equal counts.
void BM_FingerprintOneGibibyte(benchmark::State& state) {
  constexpr std::uint64_t kBytes = std::uint64_t{1} << 30;
  testing_support::TempDir dir;
  const std::filesystem::path file = dir / "large.bin";
  {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ftruncate only sets the length; the bytes it adds read as zeros without having been written.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kBytes)) != 0) {
      state.SkipWithError("cannot make the file");
      return;
    }
    ::close(fd);
  }
  pcm::CancelToken cancel;
  testing_support::PeakMemory peak;
  for (auto _ : state) {
    auto print = ludmark::fingerprint_file(file, kBytes, cancel);
    if (!print) state.SkipWithError(print.error().text().c_str());
    benchmark::DoNotOptimize(print);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
  // One peak covers all three iterations, so this is not a sum over them.
  state.counters["peak_growth_KiB"] = static_cast<double>(peak.growth_bytes()) / 1024.0;
}
BENCHMARK(BM_FingerprintOneGibibyte)->Unit(benchmark::kMillisecond)->Iterations(3);

ludmark::Project project_with_notes(std::size_t count) {
  ludmark::Project p;
  ludmark::Track track;
  ludmark::Clip clip;
  pitch::NoteSequence notes;
  notes.rate = 48000;
  notes.source_frames = count * 4800;
  for (std::size_t i = 0; i < count; ++i) {
    pitch::Note n{pitch::NoteId{i + 1},
                  {i * 4800, i * 4800 + 4000},
                  *pitch::PitchHz::from_hz(220.0f + static_cast<float>(i % 100)),
                  0.8f,
                  {},
                  {}};
    // Ten points a note make the comparison cover 100,000 curve points for 10,000 notes.
    n.source_curve.resize(10);
    notes.notes.push_back(std::move(n));
  }
  notes.next_id = count + 1;
  clip.notes = std::move(notes);
  track.clips.push_back(std::move(clip));
  p.tracks.push_back(std::move(track));
  return p;
}

void BM_SameAsTenThousandNotes(benchmark::State& state) {
  // Two separate builds give equal values in separate documents, where a copy of a would share
  // one. Equal content is also the longest case, as no early difference can settle it.
  const ludmark::ProjectState a(project_with_notes(10'000));
  const ludmark::ProjectState b(project_with_notes(10'000));
  for (auto _ : state) benchmark::DoNotOptimize(a.same_as(b));
}
BENCHMARK(BM_SameAsTenThousandNotes)->Unit(benchmark::kMicrosecond);

}  // namespace
