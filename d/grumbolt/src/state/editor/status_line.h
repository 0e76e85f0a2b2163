#pragma once
// The texts the bass editor shows about what the plug-in is doing, computed anew each
// frame from the frame's snapshot: the status line, the tempo line, the stage label of
// a running job with its progress, and the error text. They come in English and
// Simplified Chinese only (the Chinese text for both Chinese locales).
//
// [ui thread] Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "views/shell/catalog.h"
#include "vst3/job_progress.h"

namespace grumbolt {

// What the texts are made from, all read from one snapshot.
struct StatusInputs {
  std::optional<std::string_view> job_label;  // present while a job runs
  std::optional<vst3::JobProgressSnapshot> progress;
  bool capture_active = false;
  std::uint32_t captured_midi_notes = 0;
  double captured_seconds = 0.0;
  std::size_t note_count = 0;
  std::string_view title;
  double tempo = 120.0;
  std::optional<std::string_view> error;
  std::string_view host_label = "VST3";
  Locale language = Locale::En;
};

struct StatusTexts {
  std::string status_line;
  std::string tempo_line;
  std::optional<std::string_view> stage_label;  // static text; none when no job runs
  bool has_fraction = false;
  float fraction = 0.0f;  // 0..1, 0 when unknown or not finite
  float elapsed_seconds = 0.0f;
  bool job_running = false;
  std::optional<std::string> error;
};

// The label of a progress stage; 0 and every stage outside 1..4 read as preparing.
std::string_view stage_text(std::uint8_t stage, Locale language) noexcept;

StatusTexts status_texts(const StatusInputs& in);

}  // namespace grumbolt
