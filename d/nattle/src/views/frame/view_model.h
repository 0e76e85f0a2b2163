#pragma once
// What the editor's views read each frame: a snapshot built by the drawing step from
// the editor state before any view runs. Views never change the editor state through
// it; they push `EditorAction`s (and write their own `UiFlags`). [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.h"
#include "fx/mixbus/mix_chain.h"
#include "nattle/api/program_editor.h"
#include "nattle/infra/preset_library.h"
#include "nattle/service/tracks/passages.h"
#include "ostrel/i18n/catalog.h"
#include "views/editor_records.h"
#include "views/frame/comparison_port.h"
#include "views/status_texts.h"

namespace nattle {
class ScopeService;
}

namespace nattle::views {

struct ReferenceTrack;

// What the 38-point detail bar holds this frame.
enum class DetailMode : std::uint8_t {
  Scenes = 0,    // A/B scene mode: the scene bar with the blend slider
  Compare = 1,   // a Dod Ederez comparison runs: the version compare bar
  Progress = 2,  // the Dod Ederez panel is open: the assist progress card
};

// A snapshot of the editor state for one frame's views.
struct ViewModel {
  EditorView view;                            // heard patch, program, can undo, can redo
  std::optional<std::uint8_t> factory_match;  // the factory sound the program equals
  std::string status;                         // catalog key, translated when drawn
  std::optional<std::string_view> notice;     // catalog key; none: nothing to show
  StatusBarTexts bar;
  std::optional<std::string> busy_title;
  bool busy = false;           // a file job runs
  float busy_fraction = 0.0f;  // 0..1 of the running file job
  bool preset_job = false;     // a preset job runs
  bool host_input = true;
  bool live_input = false;
  bool match_level = false;
  fx::mixbus::ListenMode listen_mode = fx::mixbus::ListenMode::Normal;
  bool repeat = false;
  float position = 0.0f;  // fraction 0..1 of the source
  std::optional<Passage> loop;
  double duration = 0.0;  // seconds; 0 without a source
  // The source's analysis, as the transport lane reads it; none with host input.
  std::optional<Passage> quiet_passage;
  std::optional<Passage> loud_passage;
  std::vector<float> lane_curve;      // 768 points over the whole source, or empty
  std::vector<float> lane_curve_rms;  // 768 points, or empty
  std::uint32_t sample_rate = 48000;
  ostrel::Language language = ostrel::Language::English;
  DetailMode detail = DetailMode::Scenes;
  bool assist_open = false;
  float assist_progress = 0.0f;               // 0..1 of the input captured for Dod Ederez
  std::optional<ComparisonModel> comparison;  // none while no comparison runs
  // With a comparison: what the report card shows of it, and the user's own version
  // beside the candidate (the live program's selected scene and its A/B blend).
  ComparisonReport report;
  Scene own_sound;
  float own_blend = 0.0f;
  const LibraryListing* presets = nullptr;    // never null while views run
  std::optional<base::Uuid> current_preset;
  const ReferenceTrack* reference = nullptr;  // null without a reference
  // The live analysis of the host's input (levels, spectra, scope history); null
  // without one.
  const ScopeService* analysis = nullptr;
  // The spectrum the Dod Ederez card draws: the assist job's, borrowed from the editor
  // state for this frame; empty without a job. With the host's audio as the input there
  // is no source whose analysis could stand in for it.
  std::span<const float> assist_spectrum;
  // The recent projects, newest first, borrowed from the editor state for this frame.
  std::span<const std::string> recent_projects;
};

}  // namespace nattle::views
