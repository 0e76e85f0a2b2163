#pragma once
// The editor's own texts of a frame: the clock, the running job's progress label, the
// capture page's status line and a workspace status message. The progress and status
// texts exist in English and Chinese only; every language whose code starts with "zh"
// gets the Chinese form.
//
// [any thread] Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/language.h"
#include "ostrel/i18n/catalog.h"
#include "vst3/job_progress.h"

namespace dovrel {

// "MM:SS.t" of max(seconds, 0), cut to tenths; the minutes take more digits when
// needed. Not a number counts as 0.
std::string format_clock_seconds(double seconds);

// Whether `language` shows the Chinese forms of the editor's own texts.
bool localized_status_zh(base::Language language);

// The label of a running transcription: by the job's stage when it reports one, the
// whole-track text while only a job label is present, else none.
std::optional<std::string> progress_text(base::Language language, bool job_running,
                                         const std::optional<vst3::JobProgressSnapshot>& progress);

// What the status line says, first match: a running job, a capture with MIDI notes, a
// capture of audio, a project with notes, else ready.
struct StatusLineFacts {
  bool job_running = false;
  bool capture_active = false;
  std::uint64_t captured_midi_notes = 0;
  double captured_seconds = 0;
  std::string_view title;
  std::size_t note_count = 0;
};
std::string status_line_text(base::Language language, const StatusLineFacts& facts);

// The status line while a PDF export engraves: "Exporting score PDF… 42%".
std::string export_progress_text(base::Language language, float fraction);

// A catalog key alone (its text) or a key with a detail: the text, a space, the detail.
struct StatusMessage {
  std::string key;
  std::optional<std::string> detail;
};
std::string status_message_text(const StatusMessage& message, const ostrel::Catalog& catalog);

}  // namespace dovrel
