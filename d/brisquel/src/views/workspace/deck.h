#pragma once
// The deck: the workspace's 28-point header row. Left, the transport buttons and the
// tempo chip (note or key, tempo, playback clock), which opens the tempo popover;
// right, the action group (export, redo, undo, the preview instrument, and the
// capture buttons or the running capture's Stop). The width alone decides what is
// labelled or compact. Nothing is kept between frames but the popover's open flag:
// every click appends an EditorAction to the frame's list.
//
// [ui thread] The show functions; choose_deck_layout and format_clock are pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisquel/domain/preset_manifest.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_action.h"
#include "state/editor/editor_state.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace brisquel::views {

using editor::EditorAction;
using editor::WorkspaceView;
using Actions = std::vector<EditorAction>;
using EditorPalette = ostrel::Theme;

inline constexpr float kDeckHeight = 28.0f;

struct DeckLayout {
  float spacing = 4.0f;
  bool labelled_play = false;
  bool compact_time = true;
  bool compact_readout = true;
  bool labelled_actions = false;
  bool compact_picker = true;
  bool labelled_export = false;
};
DeckLayout choose_deck_layout(float width);

// "mm:ss" of the whole seconds (never rounded); below 0 counts as 0.
std::string format_clock(double seconds);

// The texts of the tempo chip before layout.
struct DeckReadoutTexts {
  std::string leading;  // the sounding note, else the key, else "—"
  std::string main;     // "120 BPM"
  std::string trailing;  // "00:04 / 00:16"
};
DeckReadoutTexts deck_readout_texts(const WorkspaceView& view, const ostrel::Catalog& catalog);

struct DeckReadouts {
  ostrel::LaidOutText leading;  // null when compact_readout
  ostrel::LaidOutText main;
  ostrel::LaidOutText trailing;
  float inset = 9.0f;
  float gap = 10.0f;
  float leading_width = 0.0f;
  float chip_width = 0.0f;

  static DeckReadouts build(ui::Ui& ui, const WorkspaceView& view, bool compact_time,
                            bool compact_readout, ui::Color32 leading_colour,
                            ui::Color32 main_colour, ui::Color32 trailing_colour);
};

// The language code begins with "zh".
bool chinese_language(base::Language language);

struct DeckTransport {
  static void show(ui::Ui& ui, const WorkspaceView& view, bool enabled, Actions& actions);
};

struct TempoChip {
  // The chip's response (for the popover).
  static ui::Response show(ui::Ui& ui, const WorkspaceView& view, const EditorPalette& palette,
                           bool compact_time, bool compact_readout, Actions& actions);
};

// "Stop (12)" once MIDI notes arrived, else "Stop 4.3s"; the point stays a point.
std::string capture_stop_text(bool chinese, double captured_s, std::uint64_t midi_notes);

struct CaptureButtons {
  static void show(ui::Ui& ui, bool enabled, bool has_notes, bool track_available, bool chinese,
                   bool wide, Actions& actions);
};

// One entry of the instrument list: its family's text, its display name.
struct InstrumentOption {
  std::string group;
  std::string label;
  ostrel::Icon icon = ostrel::Icon::Music;
};

struct InstrumentChoice {
  static std::vector<InstrumentOption> options(const std::vector<ManifestPreset>& presets,
                                               const ostrel::Catalog& catalog);
  static void show(ui::Ui& ui, const ManifestPreset* preset, const Manifest* catalog, bool busy,
                   bool compact_picker, Actions& actions);
};

// The preset's name in the editor language, else its plain name.
std::string preset_display_name(const ManifestPreset& preset, base::Language language);
// The editor-catalog key of a preset's family word.
std::string_view family_key(std::string_view category);

struct PreviewInstrumentSelect {
  // True when another instrument was picked (`index` is then updated).
  static bool show(ui::Ui& ui, bool enabled, const ostrel::Catalog& catalog, float width,
                   const std::vector<InstrumentOption>& labels, std::size_t& index);
};

struct DeckActions {
  static void show(ui::Ui& ui, const WorkspaceView& view, const DeckLayout& layout,
                   Actions& actions);
};

struct TempoPopover {
  static void attach(ui::Ui& ui, const ui::Response& anchor, const WorkspaceView& view,
                     Actions& actions);
  // The content: heading, the grid-tempo stepper and the hint, 196 points wide.
  static void show(ui::Ui& ui, const ostrel::Catalog& catalog, const SingleTrackScore* score,
                   ui::Color32 hint_colour, Actions& actions);
};

// The melody overview below the tempo popover's content while the score has notes: the
// pitch-class profile as twelve bars (C to B), the pitch range, the bent notes and the
// estimated key ("—" where there is none), 196 points wide.
struct MelodyOverviewCard {
  static constexpr float kWidth = 196.0f;
  static void show(ui::Ui& ui, const ostrel::Catalog& catalog, const SingleTrackScore& score,
                   const ostrel::Theme& theme);
};

// The grid tempo the popover shows: the score's effective tempo, 120 without one.
double shown_grid_tempo(const SingleTrackScore* score);

void show_deck_row(ui::Ui& ui, const WorkspaceView& view, const EditorPalette& palette,
                   Actions& actions);

}  // namespace brisquel::views
