// The status line, tempo line, stage label and progress values of one frame.

#include "state/editor/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace grumbolt {
namespace {

struct Pair {
  std::string_view english;
  std::string_view chinese;
};

// Indexed by the stage number, so the order matters; entry 0 also serves as the fallback.
constexpr Pair kStages[] = {
    {"Preparing bass track…", "正在准备贝斯音轨…"},
    {"Decoding bass audio…", "正在解码贝斯音频…"},
    {"Analyzing bass pitch & groove…", "正在智能识别贝斯音高与律动…"},
    {"Optimizing bass tablature…", "正在生成贝斯六线谱与指法…"},
    {"Syncing live MIDI timeline…", "正在同步实时 MIDI 轨道…"},
};
constexpr Pair kTranscribing{"Transcribing full bass track…", "正在转写全轨贝斯谱…"};
constexpr Pair kCapturingMidi{"Capturing MIDI:", "正在采集 MIDI："};
constexpr Pair kNotes{"notes", "音符"};
constexpr Pair kCapturingTrack{"Capturing track:", "正在采集音轨："};
constexpr Pair kIdleSuffix{"notes · Live MIDI sync", "音符 · 编辑实时同步 MIDI"};
constexpr Pair kReady{"Ready · Click Capture on this track or Transcribe Track",
                      "就绪 · 点击「采集」录制当前轨道，或使用「转写全轨」"};

std::string_view pick(Locale language, const Pair& pair) noexcept {
  return pick_en_or_zh(language, pair.english, pair.chinese);
}

}  // namespace

std::string_view stage_text(std::uint8_t stage, Locale language) noexcept {
  // Stage 3 reads entry 3, while 7 falls back to entry 0 instead of reading past the table. The
  // limit of 4 has to grow with kStages.
  return pick(language, kStages[stage <= 4 ? stage : 0]);
}

StatusTexts status_texts(const StatusInputs& in) {
  StatusTexts out;
  const Locale l = in.language;
  // Decided by the job label alone; progress without a label still fills the stage fields below.
  out.job_running = in.job_label.has_value();
  if (in.progress) {
    out.stage_label = stage_text(in.progress->stage, l);
    out.has_fraction = in.progress->fraction_known;
    const float f = in.progress->fraction;
    // Finiteness is tested first because std::clamp lets a NaN through. A known 1.3 becomes 1, and
    // an unknown fraction reads 0.
    out.fraction = out.has_fraction && std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    const float e = in.progress->elapsed_seconds;
    out.elapsed_seconds = std::isfinite(e) && e > 0.0f ? e : 0.0f;
  } else if (out.job_running) {
    out.stage_label = pick(l, kTranscribing);
  }

  // The first matching case wins: a running job hides a capture, and captured MIDI notes hide the
  // recorded seconds.
  if (out.job_running) {
    out.status_line = pick(l, kTranscribing);
  } else if (in.capture_active && in.captured_midi_notes > 0) {
    out.status_line =
        fmt::format("{} {} {}", pick(l, kCapturingMidi), in.captured_midi_notes, pick(l, kNotes));
  } else if (in.capture_active) {
    const double s = std::isfinite(in.captured_seconds) ? in.captured_seconds : 0.0;
    out.status_line = fmt::format("{} {:.1f}s", pick(l, kCapturingTrack), s);
  } else if (in.note_count == 0) {
    out.status_line = pick(l, kReady);
  } else {
    out.status_line = fmt::format("{} · {} {}", in.title, in.note_count, pick(l, kIdleSuffix));
  }

  // Whole beats per minute, halves to the even neighbour.
  const double tempo = std::isfinite(in.tempo) ? std::nearbyint(in.tempo) : 0.0;
  // The tempo is already whole here: 92.5 shows as 92 and 93.5 as 94, and a tempo that is not
  // finite as 0.
  out.tempo_line = fmt::format("{:.0f} BPM · {}   ", tempo, in.host_label);
  // Copied into a string because the input is only a view, unlike stage_label, which points at
  // static text.
  if (in.error) out.error = std::string(*in.error);
  return out;
}

}  // namespace grumbolt
