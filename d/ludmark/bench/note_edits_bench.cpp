// Retiming one note and pasting settings onto every note of a 2,000-note clip.

#include <benchmark/benchmark.h>

#include <vector>

#include "state/retime/note_edits.h"

namespace {

using namespace ludmark;
using namespace ludmark::editor;

// Times two edits on the same evenly spaced clip, whose notes last 4,000 frames and start every
// 4,800. Both benchmarks build their input before the timed loop and only read it inside, so each
// pass repeats the same work.
std::vector<NoteDisplay> take(std::size_t count) {
  std::vector<NoteDisplay> notes(count);
  for (std::size_t i = 0; i < count; ++i) {
    notes[i].id = i + 1;
    notes[i].start_frame = i * 4800;
    notes[i].end_frame = i * 4800 + 4000;
    notes[i].start = static_cast<double>(notes[i].start_frame) / 48000.0;
    notes[i].end = static_cast<double>(notes[i].end_frame) / 48000.0;
  }
  return notes;
}

void BM_RetimeNote2000(benchmark::State& state) {
  const auto notes = take(2000);
  Clip clip;
  ostrel::pitch::CanvasEvent::Retime request;
  request.note = 1500;
  request.has_left = true;
  request.left = 1499;
  // Note 1500 sits at index 1499 and starts at 149.9 s; its left neighbour ends at about 149.883
  // s. Moving the start to 149.89 s therefore stays inside the 800-frame gap between them.
  request.new_start = notes[1499].start - 0.01;
  request.new_end = notes[1499].end;
  for (auto _ : state) {
    auto edits = retime_note(clip, notes, 0.0, 48000, request);
    benchmark::DoNotOptimize(edits.data());
  }
}
BENCHMARK(BM_RetimeNote2000)->Unit(benchmark::kMicrosecond);

void BM_PasteNoteSettings2000(benchmark::State& state) {
  const auto notes = take(2000);
  Clip clip;
  std::vector<CopiedNoteSettings> clipboard(3);
  for (auto& entry : clipboard) entry.curve = {{0.1f, 5.0f}, {0.5f, -10.0f}, {0.9f, 3.0f}};
  for (auto _ : state) {
    auto edits = paste_note_settings(clip, notes, clipboard);
    benchmark::DoNotOptimize(edits.data());
  }
  // Counts notes, not pastes, so the reported rate is per note.
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PasteNoteSettings2000)->Unit(benchmark::kMillisecond);

}  // namespace
