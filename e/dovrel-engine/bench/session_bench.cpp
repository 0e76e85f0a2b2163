/*
 * Times editor, export and playback work on prepared input: moving a selection, exporting a PDF,
 * rendering a preview voice and processing a plugin block. The first two share one project
 * generator. Session, synth and processor live across iterations, so an iteration starts from the
 * state the previous one left.
 */
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "dovrel/api/session.h"
#include "dovrel/service/score_export.h"

namespace {

constexpr std::size_t kTenPageMeasures = 150;

// Quarter notes in four voices, `notes` in all, the project just long enough.
dovrel::Project busy_project(std::size_t notes) {
  dovrel::Project p("Bench");
  const std::uint8_t voices[] = {43, 55, 64, 72};
  for (std::size_t i = 0; i < notes; ++i) {
    // Four successive indices form one chord: i = 10 falls in quarter 2, so it starts at tick 1920
    // with pitch 64 + 2 = 66.
    const std::uint64_t start = (i / 4) * 960;
    const std::uint8_t pitch = static_cast<std::uint8_t>(voices[i % 4] + (i / 4) % 5);
    p.push_note({0, start, start + 960, pitch, 90,
                 pitch < p.split ? dovrel::Hand::Left : dovrel::Hand::Right, 0.8f});
  }
  p.normalize();
  return p;
}

void BM_SessionMoveSelection(benchmark::State& state) {
  // By the formula of `snapshot_cost` a snapshot here costs 160 + 5 + 40 x 20,000 = 800,165 bytes,
  // so the 48 MiB budget holds 62 of them and limits the history before its 96 entries do.
  dovrel::Session session(busy_project(20'000));
  dovrel::edit::EditSelection move;
  for (std::uint64_t id = 5'001; id <= 6'000; ++id) move.ids.push_back(id);
  move.op = dovrel::SelectionOp::Move;
  std::int32_t delta = 1;
  for (auto _ : state) {
    move.pitch_delta = delta;
    // Alternating +1 and -1 keeps the pitches from drifting out of range, yet each edit still
    // changes the project, so a new copy is installed every time.
    delta = -delta;
    benchmark::DoNotOptimize(session.apply(move));
  }
}
BENCHMARK(BM_SessionMoveSelection)->Unit(benchmark::kMillisecond);

// Ten pages of the grand staff (the "pages" counter shows how many).
void BM_ExportPdfTenPages(benchmark::State& state) {
  const dovrel::Project project = busy_project(kTenPageMeasures * 16);
  std::size_t pages = 0;
  for (auto _ : state) {
    auto pdf = dovrel::export_pdf(project, true);
    if (pdf) {
      const std::string_view bytes(reinterpret_cast<const char*>(pdf->data()), pdf->size());
      pages = 0;
      for (auto at = bytes.find("/Type/Page"); at != std::string_view::npos;
           at = bytes.find("/Type/Page", at + 1)) {
        // The match is ten characters long; the character after it tells a page object from the
        // `/Type/Pages` tree node, which must not count.
        pages += bytes.substr(at + 10, 1) != "s" ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_ExportPdfTenPages)->Unit(benchmark::kMillisecond);

}  // namespace

#include "dovrel/service/preview_synth.h"

namespace {

// One voice over a 512-frame block: divide by 512 for the cost per voice and sample.
// The argument is the patch (0 acoustic, 1 electric, 2 synth).
void BM_PreviewSynthVoice(benchmark::State& state) {
  dovrel::PreviewSynth synth;
  synth.patch = dovrel::preview_patch_from(static_cast<std::uint8_t>(state.range(0)));
  std::vector<float> l(512), r(512);
  synth.note_on(60, 100);
  for (auto _ : state) {
    // Starts the note again once voice 0 has ended or its age passes 4, so that the loop goes on
    // timing a sounding voice.
    if (!synth.voices[0].active || synth.voices[0].age > 4.0f) synth.note_on(60, 100);
    synth.render(l, r, 1.0f);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_PreviewSynthVoice)->DenseRange(0, 2);

}  // namespace

#include "dovrel/service/plugin_processor.h"

namespace {

// 512 frames, synth on with 24 voices sounding, 256 incoming events a block.
void BM_ProcessBlock(benchmark::State& state) {
  dovrel::PluginProcessor processor(48000);
  processor.set_parameter(3, 1.0);
  std::vector<float> in(512, 0.1f), left(512), right(512);
  std::array<vst3::HostMidiEvent, 256> out{};
  std::vector<vst3::HostMidiEvent> events(256);
  for (std::size_t i = 0; i < events.size(); ++i) {
    events[i].note_on = i % 2 == 0;
    // Events come in on/off pairs of one pitch: i = 2 and 3 both take 31, at offsets 4 and 6. The
    // last offset, 510, stays inside the 512-frame block.
    events[i].pitch = static_cast<std::uint8_t>(30 + (i / 2) % 60);
    events[i].velocity = events[i].note_on ? 0.8f : 0.0f;
    events[i].offset = static_cast<std::int32_t>(i * 2);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor.process_block(in, in, left, right, events, {}, out));
  }
}
BENCHMARK(BM_ProcessBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
