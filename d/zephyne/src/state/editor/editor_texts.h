#pragma once
// The editor's built-in lines, in English or, for a Chinese user interface
// (Simplified or Traditional), in Simplified Chinese: the job stage of the progress
// strip, the status line, the error line, the title and the tempo line. None comes
// from the text catalog. [ui thread]

#include <optional>
#include <string>
#include <string_view>

#include "base/language.h"
#include "zephyne/service/plugin_processor.h"

namespace zephyne::editor {

bool chinese_ui(base::Language language) noexcept;

// By the job's stage while job progress is present; without progress, the
// full-track line while a busy text is present; else none.
std::optional<std::string> job_stage_text(const EngineSnapshot& s, bool chinese);
// Busy, capturing (MIDI notes or seconds of audio), the score's hits, or ready.
std::string status_line(const EngineSnapshot& s, bool chinese);
// The engine's error text; in Chinese two known failures are told in Chinese.
std::optional<std::string> error_line(const EngineSnapshot& s, bool chinese);
// The score's title, or the session's name without a score.
std::string title_text(const EngineSnapshot& s, bool chinese);
// "{tempo} BPM · {host}" and three spaces, the score's tempo or else the transport's.
std::string tempo_line(const EngineSnapshot& s, std::string_view host_kind);

}  // namespace zephyne::editor
