/*
 * Turns an engine snapshot into the short strings the editor shows, in English or Simplified
 * Chinese. chinese_ui reduces a language to the flag that the other functions, except tempo_line,
 * take to choose the wording. They keep no state between calls and read just their arguments, so
 * they can be called in any order.
 */
#include "state/editor/editor_texts.h"

#include <fmt/format.h>

namespace zephyne::editor {
namespace {

// Callers pass literals or the constants below, whose static storage keeps the returned view
// valid.
std::string_view pick(bool chinese, std::string_view english, std::string_view twin) {
  return chinese ? twin : english;
}

constexpr std::string_view kFullTrack = "Transcribing full drum track…";
constexpr std::string_view kFullTrackZh = "正在转写全轨鼓谱…";

}  // namespace

bool chinese_ui(base::Language language) noexcept {
  return language == base::Language::ChineseSimplified ||
         language == base::Language::ChineseTraditional;
}

std::optional<std::string> job_stage_text(const EngineSnapshot& s, bool chinese) {
  if (s.progress) {
    switch (s.progress->stage) {
      case 1:
        return std::string(pick(chinese, "Decoding drum audio…", "正在解码鼓轨音频…"));
      case 2:
        return std::string(
            pick(chinese, "Detecting drum hits & tempo…", "正在智能识别底鼓、军鼓与镲片…"));
      case 3:
        return std::string(pick(chinese, "Engraving five-line drum score…", "正在生成五线鼓谱…"));
      case 4:
        return std::string(pick(chinese, "Syncing live MIDI timeline…", "正在同步实时 MIDI 轨道…"));
      // A stage outside 1 to 4, such as 0, still gives a line while progress is present.
      default:
        return std::string(pick(chinese, "Preparing drum track…", "正在准备鼓轨音频…"));
    }
  }
  if (s.busy_text) return std::string(pick(chinese, kFullTrack, kFullTrackZh));
  return std::nullopt;
}

std::string status_line(const EngineSnapshot& s, bool chinese) {
  // Busy is tested first, so it hides a running capture, and a capture hides the score's line.
  if (s.busy_text) return std::string(pick(chinese, kFullTrack, kFullTrackZh));
  if (s.capturing) {
    // With no notes counted yet the line falls back to seconds: 0 notes and 3.27 s read "Capturing
    // track: 3.3s".
    if (s.captured_notes > 0) {
      return chinese ? fmt::format("正在采集 MIDI：{} 音符", s.captured_notes)
                     : fmt::format("Capturing MIDI: {} notes", s.captured_notes);
    }
    return chinese ? fmt::format("正在采集音轨：{:.1f}s", s.captured_seconds)
                   : fmt::format("Capturing track: {:.1f}s", s.captured_seconds);
  }
  // A score without events reads as ready here, though title_text still shows its title.
  if (s.score && !s.score->events.empty()) {
    return chinese ? fmt::format("{} · {} 个鼓点 · 编辑实时同步 MIDI", s.score->title,
                                 s.score->events.size())
                   : fmt::format("{} · {} hits · Live MIDI sync", s.score->title,
                                 s.score->events.size());
  }
  return std::string(pick(chinese, "Ready · Click Capture on this track or Transcribe Track",
                          "就绪 · 点击「采集」录制当前轨道，或使用「转写全轨」"));
}

std::optional<std::string> error_line(const EngineSnapshot& s, bool chinese) {
  // Also returns the empty optional when there is no error, which makes the dereference below
  // valid.
  if (!s.error_text || !chinese) return s.error_text;
  const std::string& text = *s.error_text;
  // Matches on the engine's English wording; if that changes, the text falls through and is shown
  // untranslated.
  if (text.find("No confident drum onsets") != std::string::npos) {
    return "未检测到明显的鼓点，请确认音轨正在播放或包含鼓声后重试";
  }
  if (text.find("No audio was captured") != std::string::npos) {
    return "未采集到音频，请在宿主播放音轨时点击「采集」";
  }
  return text;
}

std::string title_text(const EngineSnapshot& s, bool chinese) {
  if (s.score) return s.score->title;
  return std::string(pick(chinese, "Drum Session", "鼓组轨道"));
}

std::string tempo_line(const EngineSnapshot& s, std::string_view host_kind) {
  const double tempo = s.score ? static_cast<double>(s.score->tempoBpm) : s.tempo;
  // Rounded to whole beats for display, so 119.6 reads "120 BPM".
  return fmt::format("{:.0f} BPM · {}   ", tempo, host_kind);
}

}  // namespace zephyne::editor
