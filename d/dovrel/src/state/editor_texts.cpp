/*
 * Builds the short strings the editor shows from values handed in on each call, keeping nothing
 * between calls. Fixed labels sit in constant English and Chinese pairs, and one test of the
 * language code picks the side, both for them and for sentences assembled around a count. The
 * editor fills its status line from the capture and project facts, then replaces it with the
 * export percentage while an export reports progress and no job is busy.
 */
#include "state/editor_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dovrel {
namespace {

struct Bilingual {
  std::string_view english;
  std::string_view chinese;
};

// Used by both the progress label and the status line, so a job without a reported stage reads the
// same in both.
constexpr Bilingual kWholeTrack = {
    "Transcribing full keyboard track\u2026",
    "\u6b63\u5728\u8f6c\u5199\u5b8c\u6574\u952e\u76d8\u97f3\u8f68\u2026"};
// Indexed by the job's stage number, so the order of the rows is the mapping.
constexpr Bilingual kStages[] = {
    {"Preparing keyboard track\u2026", "\u6b63\u5728\u51c6\u5907\u952e\u76d8\u97f3\u8f68\u2026"},
    {"Decoding keyboard audio\u2026", "\u6b63\u5728\u89e3\u7801\u952e\u76d8\u97f3\u9891\u2026"},
    {"Transcribing keyboard notes & chords\u2026",
     "\u6b63\u5728\u8f6c\u5199\u952e\u76d8\u97f3\u7b26\u4e0e\u548c\u5f26\u2026"},
    {"Engraving grand staff & chords\u2026",
     "\u6b63\u5728\u6392\u7248\u5927\u8c31\u8868\u4e0e\u548c\u5f26\u2026"},
    {"Syncing live MIDI timeline\u2026",
     "\u6b63\u5728\u540c\u6b65\u5b9e\u65f6 MIDI \u65f6\u95f4\u7ebf\u2026"},
};

std::string_view pick(base::Language language, const Bilingual& text) {
  return localized_status_zh(language) ? text.chinese : text.english;
}

}  // namespace

std::string format_clock_seconds(double seconds) {
  // Tenths, saturating: a value past the largest count stays there, NaN is 0.
  const double scaled = std::floor((seconds > 0 ? seconds : 0.0) * 10.0);
  // The bound rounds to 2^64 as a double. Converting a value that large to 64 bits is undefined,
  // so the comparison must come before the cast.
  const std::uint64_t t =
      scaled >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(scaled);
  char text[40];
  // 75.39 seconds become t = 753: 753 / 600 = 1 minute, 75 % 60 = 15 seconds, 753 % 10 = 3 tenths,
  // shown as "01:15.3".
  std::snprintf(text, sizeof text, "%02llu:%02llu.%llu", static_cast<unsigned long long>(t / 600),
                static_cast<unsigned long long>((t / 10) % 60),
                static_cast<unsigned long long>(t % 10));
  return text;
}

bool localized_status_zh(base::Language language) {
  return language.code().starts_with("zh");
}

std::optional<std::string> progress_text(base::Language language, bool job_running,
                                         const std::optional<vst3::JobProgressSnapshot>& progress) {
  if (progress) {
    // A stage past the table, such as 5, falls back to the first label instead of reading beyond
    // the end.
    const std::size_t stage = progress->stage < std::size(kStages) ? progress->stage : 0;
    return std::string(pick(language, kStages[stage]));
  }
  if (job_running) return std::string(pick(language, kWholeTrack));
  return std::nullopt;
}

std::string export_progress_text(base::Language language, float fraction) {
  // Rounding down keeps 100% for a finished export: 0.999 shows 99%. Infinity and NaN both show
  // 0%, and NaN must not reach the integer cast.
  const double percent =
      std::isfinite(fraction) ? std::floor(std::clamp(fraction, 0.0f, 1.0f) * 100.0f) : 0.0;
  const std::string shown = std::to_string(static_cast<int>(percent)) + "%";
  return localized_status_zh(language) ? "\u6b63\u5728\u5bfc\u51fa\u4e50\u8c31 PDF\u2026 " + shown
                                       : "Exporting score PDF\u2026 " + shown;
}

std::string status_line_text(base::Language language, const StatusLineFacts& facts) {
  const bool zh = localized_status_zh(language);
  if (facts.job_running) return std::string(pick(language, kWholeTrack));
  // Until the first MIDI note arrives, a capture falls through to the elapsed seconds below.
  if (facts.capture_active && facts.captured_midi_notes > 0) {
    const std::string count = std::to_string(facts.captured_midi_notes);
    return zh ? "\u6b63\u5728\u5f55\u5236 MIDI\uff1a" + count + " \u4e2a\u97f3\u7b26"
              : "Capturing MIDI: " + count + " notes";
  }
  if (facts.capture_active) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.1f",
                  std::isfinite(facts.captured_seconds) ? facts.captured_seconds : 0.0);
    return zh ? "\u6b63\u5728\u5f55\u5236\u97f3\u8f68\uff1a" + std::string(shown) + " \u79d2"
              : "Capturing track: " + std::string(shown) + "s";
  }
  if (facts.note_count > 0) {
    const std::string count = std::to_string(facts.note_count);
    return zh ? std::string(facts.title) + " \u00b7 " + count +
                    " \u4e2a\u97f3\u7b26 \u00b7 \u5b9e\u65f6 MIDI \u540c\u6b65"
              : std::string(facts.title) + " \u00b7 " + count + " notes \u00b7 Live MIDI sync";
  }
  return zh ? std::string(
                  "\u5c31\u7eea \u00b7 \u5728\u6b64\u97f3\u8f68\u4e0a\u70b9\u51fb"
                  "\u201c\u5f55\u5236\u201d\u6216\u201c\u8f6c\u5199\u97f3\u8f68\u201d")
            : std::string("Ready \u00b7 Click Capture on this track or Transcribe Track");
}

std::string status_message_text(const StatusMessage& message, const ostrel::Catalog& catalog) {
  std::string text(catalog.text(message.key));
  // A detail that is present but empty still adds the space.
  if (message.detail) {
    text += ' ';
    text += *message.detail;
  }
  return text;
}

}  // namespace dovrel
