#pragma once
// What the command row, the listen controls, the command table and the report card
// read of one frame: a plain copy the editor frame fills before drawing, so the views
// never reach into the editor state or the engine. [ui thread]

#include <cstdint>
#include <optional>
#include <vector>

#include "nattle/service/tracks/passages.h"
#include "nattle/views/frame_model.h"
#include "ostrel/i18n/catalog.h"
#include "views/editor_records.h"

namespace nattle::views {

// The preview state byte: 1 while a Dod Ederez preview is shown, kNoPreview (2)
// without one.
inline constexpr std::uint8_t kPreviewShown = 1;
// The mix parameter that switches processing off.
inline constexpr std::uint32_t kBypassParameter = 38;

struct CommandFrame {
  bool host_input = false;  // the plug-in works on the host's audio
  bool live_input = false;  // a live input is the source
  float duration = 0.0f;    // seconds of loaded audio, 0 without
  std::uint32_t busy = 0;   // non-zero while a background job runs
  bool preset_pending = false;
  bool preset_dialog_open = false;
  bool load_job_titled = false;  // a load job shows its title
  bool can_undo = false;
  bool can_redo = false;
  std::uint8_t preview_state = kNoPreview;
  bool assist_open = false;      // the Dod Ederez panel waits for audio to analyse
  bool preview_side = false;     // the side heard in a preview: false the user's (A), true B
  bool bypass = false;           // parameter 38 of the heard patch
  float blend = 0.0f;            // A/B blend of the program, 0 = A
  std::uint8_t listen_mode = 0;  // 0 Stereo, 1 Mono, 2 Sides, 3 Delta
  bool match_level = false;
  float match_gain_db = 0.0f;  // the engine's level-match gain
  ostrel::Language language = ostrel::Language::English;
  bool dark = true;  // the resolved theme is dark
  bool playing = false;
  bool loop_playback = false;
  float position = 0.0f;                // playhead, fraction of the source
  std::optional<Passage> passage;       // the held play range
  std::optional<Passage> soft_passage;  // of the song analysis
  std::optional<Passage> loud_passage;
  bool reference_loaded = false;

  bool preview_auditioned() const { return preview_state != kNoPreview; }
};

using ActionList = std::vector<EditorAction>;

// Equal ranges: start, end and the further word (here the loudness) all equal.
bool same_passage(const std::optional<Passage>& a, const std::optional<Passage>& b);

}  // namespace nattle::views
