// The editor's English texts: every key its views show, in the catalog's fixed order
// (every translated table repeats it), the catalog built from them and the formatters.

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "views/shell/editor_catalog.h"
#include "views/shell/translation_tables.h"

namespace ludmark::editor {
namespace {

using ostrel::CatalogEntry;

// Rows are grouped by key prefix but not strictly sorted (ty.none comes before ty.bypass,
// tool.warp before tool.ripple), so sorting this table alone would break its match with the
// translations. Names in braces, such as {count} or {path}, are places for arguments and have to
// be spelled as the callers of the formatter name them. Where a text spans two literals the
// compiler joins them without a gap, which is why the first one ends in a space.
constexpr CatalogEntry kEnglish[] = {
    {"about.badge_native", "Native Build"},
    {"about.companion", "Vocal Companion"},
    {"about.pitch_analysis", "Pitch Analysis"},
    {"action.apply_key", "Apply Key"},
    {"action.close", "Close"},
    {"action.copy_notes", "Copy Note Settings"},
    {"action.delete_notes", "Delete Note"},
    {"action.fit_view", "Fit"},
    {"action.glue_selected", "Glue Selected Notes"},
    {"action.octave_down", "Shift \u22121 Octave"},
    {"action.octave_up", "Shift +1 Octave"},
    {"action.paste_notes", "Paste Note Settings"},
    {"action.reanalyze", "Re-Segment Selected"},
    {"action.redo", "Redo"},
    {"action.remove", "Remove"},
    {"action.reset_all", "Reset All Pitch Edits"},
    {"action.reset_selected", "Reset Selected Notes"},
    {"action.snap_selected", "Snap Selected to Scale"},
    {"action.split_mid", "Split Note at Midpoint"},
    {"action.undo", "Undo"},
    {"action.zoom_in", "Zoom In"},
    {"action.zoom_out", "Zoom Out"},
    {"action.zoom_pitch_in", "Zoom Pitch Axis In"},
    {"action.zoom_pitch_out", "Zoom Pitch Axis Out"},
    {"canvas.empty_hint", "Drop a vocal take or load the Zurorired demo to inspect pitch"},
    {"canvas.empty_hint_plugin", "Capture this vocal track, or transcribe the linked host track"},
    {"canvas.empty_take", "No sung notes were found in this take"},
    {"canvas.pitch_ruler", "PITCH"},
    {"dialog.about_tagline",
     "Offline vocal pitch, timing, vibrato & formant sculpting workstation."},
    {"dialog.export_title", "Export Vocal Audio"},
    {"dialog.settings_title", "Ludmark Settings"},
    {"dialog.unsaved_body",
     "Your vocal edits have not been saved. Save your .ludmark project before continuing?"},
    {"export.delivery_section", "Studio Audio & MIDI Delivery"},
    {"export.dither", "TPDF Dither"},
    {"export.format", "Format"},
    {"export.mic_hint", "Record straight from your microphone and analyze pitch automatically."},
    {"export.mic_section", "Direct Vocal Capture"},
    {"export.rate", "Sample Rate"},
    {"export.scope", "Render Scope"},
    {"export.scope_full", "Full Mix (Lead + Harmony + Vocal FX)"},
    {"export.scope_lead", "Lead Vocal Only"},
    {"export.scope_stems", "Individual Harmony Stems"},
    {"file.export_audio", "Export Audio\u2026"},
    {"file.export_midi", "Export MIDI\u2026"},
    {"file.new_demo", "Load Zurorired Demo"},
    {"file.open_audio", "Open Vocal Audio\u2026"},
    {"file.open_project", "Open Project\u2026"},
    {"file.quit", "Quit"},
    {"file.record_mic", "Record Microphone"},
    {"file.save", "Save"},
    {"file.save_as", "Save As\u2026"},
    {"file.settings", "Settings\u2026"},
    {"fx.align_guide", "Align Pitch"},
    {"fx.clear_guide", "Clear"},
    {"fx.companion", "Tessaly Companion Insert"},
    {"fx.detector", "Pitch Detector"},
    {"fx.engine_classic", "Classic (Crisp)"},
    {"fx.engine_natural", "Natural (Formant-Safe)"},
    {"fx.io_in", "VOCAL IN"},
    {"fx.io_out", "STEREO OUT"},
    {"fx.no_guide", "Load a reference vocal or MIDI melody to guide automatic pitch matching."},
    {"fx.node_formant", "Formant"},
    {"fx.node_harmony", "Harmony Bus"},
    {"fx.node_pitch", "Pitch Engine"},
    {"fx.onnx_missing_tip", "ONNX Runtime was not found; Vocal YIN fallback is active."},
    {"fx.open_midi_guide", "MIDI Guide\u2026"},
    {"fx.open_vocal_guide", "Vocal Guide\u2026"},
    {"fx.reference_guide", "Melody Reference Guide"},
    {"fx.signal_flow", "Vocal Signal Chain"},
    {"fx.state_active", "Active"},
    {"fx.state_off", "Bypass / Off"},
    {"fx.track_engine", "Track Mix & Synthesis"},
    {"fx.track_gain", "Track Gain"},
    {"fx.track_pan", "Track Pan"},
    {"fx.ty_active", "Tessaly Active"},
    {"fx.voices_count", "{count} voices"},
    {"ty.none", "No preset"},
    {"ty.none_tip", "No Tessaly processing"},
    {"ty.choose", "Choose a Tessaly preset"},
    {"ty.bypass", "Bypass Tessaly"},
    {"ty.enable", "Enable Tessaly"},
    {"ty.studio", "Studio Lead"},
    {"ty.acoustic", "Acoustic Intimate"},
    {"ty.indie", "Indie Bedroom"},
    {"ty.velvet", "Velvet R&B"},
    {"ty.boom", "Boom Bap Punch"},
    {"ty.silk", "Neo-Soul Silk"},
    {"ty.adlib", "Ad-Lib Stereo"},
    {"ty.rock", "Arena Rock Lead"},
    {"ty.grunge", "Grunge Grit"},
    {"ty.stage", "Live Stage Monitor"},
    {"ty.punk", "Punk Megaphone"},
    {"ty.podcast", "Podcast Broadcast"},
    {"ty.asmr", "ASMR Whisper"},
    {"ty.radio", "Radio Host FM"},
    {"ty.dream", "Dream Pop Ether"},
    {"ty.phone", "Vintage Telephone"},
    {"ty.tape", "Lo-Fi Cassette"},
    {"ty.pop", "Pop"},
    {"ty.rnb", "R&B"},
    {"ty.band", "Rock"},
    {"ty.voice", "Voice"},
    {"ty.fx", "Effects"},
    {"global.section", "Global Tuning"},
    {"guide.hint",
     "Import an external MIDI melody or demo vocal to overlay target pitch rails and align your "
     "lead vocal."},
    {"guide.show_overlay", "Show Guide Overlay"},
    {"harmony.choir", "Wide Choir"},
    {"harmony.degrees", "Scale Steps"},
    {"harmony.double", "Warm Double"},
    {"harmony.empty", "Add a diatonic harmony or rich vocal double in one click."},
    {"harmony.formant", "Formant"},
    {"harmony.gain", "Gain"},
    {"harmony.interval", "Interval"},
    {"harmony.mode_chord", "Chord"},
    {"harmony.mode_contrary", "Contrary"},
    {"harmony.mode_diatonic", "Diatonic"},
    {"harmony.mode_double", "Double Track"},
    {"harmony.mode_fixed", "Fixed"},
    {"harmony.mode_midi", "MIDI Guide"},
    {"harmony.mute_tip", "Mute harmony voice"},
    {"harmony.pan", "Pan"},
    {"harmony.recipes", "Quick Harmony Stacks"},
    {"harmony.solo_tip", "Solo harmony voice"},
    {"harmony.third_above", "+3rd Above"},
    {"harmony.third_below", "-3rd Below"},
    {"harmony.unison", "Unison"},
    {"harmony.voice_prefix", "Voice"},
    {"help.about", "About Ludmark"},
    {"help.shortcuts", "Keyboard Shortcuts"},
    {"knob.center", "Center"},
    {"knob.drift", "Drift Fix"},
    {"knob.flex", "Natural Flex"},
    {"knob.formant", "Formant"},
    {"knob.humanize", "Humanize"},
    {"knob.leveling", "Leveling"},
    {"knob.retune", "Retune"},
    {"knob.vibrato", "Vibrato"},
    {"lane.drift", "Drift"},
    {"lane.fine", "Fine \u00A2"},
    {"lane.formant", "Formant"},
    {"lane.gain", "Gain"},
    {"lane.vibrato", "Vibrato"},
    {"menu.appearance", "Appearance"},
    {"menu.edit", "Edit"},
    {"menu.file", "File"},
    {"menu.help", "Help"},
    {"menu.language", "Language"},
    {"menu.playback", "Playback"},
    {"menu.tune", "Tune"},
    {"menu.view", "View"},
    {"note.formant", "Formant"},
    {"note.gain", "Note Gain"},
    {"note.inherit_global", "Global"},
    {"note.manual_pitch", "Pitch Offset"},
    {"note.multi", "{count} notes selected"},
    {"note.none",
     "Click a vocal blob on the canvas to sculpt individual pitch, vibrato, and formant."},
    {"note.reset_inherit", "Follow global setting"},
    {"note.section", "Selected Note"},
    {"note.vibrato", "Vibrato Keep"},
    {"notice.analyzed", "Analyzed {name} ({count} notes)"},
    {"notice.analyzed_with_key",
     "Analyzed {name} \u00B7 {count} notes \u00B7 Auto-Key: {key} ({pct}%)"},
    {"notice.copied_notes", "Copied settings from {count} note(s)"},
    {"notice.deleted_notes", "Deleted {count} note(s)"},
    {"notice.exported_many", "Exported {count} studio files"},
    {"notice.exported_one", "Exported {path}"},
    {"notice.guide_aligned_count", "Reference guide aligned \u00B7 {count} note(s) matched"},
    {"notice.guide_no_match", "No matching vocal notes found for this reference guide"},
    {"notice.pasted_notes", "Pasted settings to {count} note(s)"},
    {"notice.plugins_scanning", "Tessaly is still scanning; please retry export in a moment."},
    {"notice.preset_deleted", "Deleted preset \"{name}\""},
    {"notice.preset_saved", "Saved preset \"{name}\""},
    {"notice.record_short", "Recording was too short to analyze."},
    {"notice.saved", "Saved {path}"},
    {"notice.original_preview_unavailable",
     "Original vocal track preview unavailable for A/B compare."},
    {"preset.balanced", "Pop Balanced"},
    {"preset.bypass", "Bypass"},
    {"preset.clean", "Clean (No Tuning)"},
    {"preset.custom_group", "Custom Presets"},
    {"preset.default_name", "My Vocal Preset"},
    {"preset.delete_custom", "Delete Custom Preset"},
    {"preset.hard_tune", "Hard Tune"},
    {"preset.leveling_only", "Leveling Only"},
    {"preset.name_label", "Preset Name"},
    {"preset.natural", "Natural Vocal"},
    {"preset.reset_clean", "Reset to Clean"},
    {"preset.save_custom", "Save Custom Preset\u2026"},
    {"preset.save_modal_title", "Save Custom Preset"},
    {"preset.tight", "Tight Studio"},
    {"scale.auto_key", "Auto Key"},
    {"scale.blues", "Blues"},
    {"scale.chromatic", "Chromatic"},
    {"scale.custom", "Custom"},
    {"scale.custom_popover_tip", "Custom 12-Note Scale & Auto-Detected Key"},
    {"scale.detected", "Detected Key"},
    {"scale.dorian", "Dorian"},
    {"scale.harmonic_minor", "Harmonic Minor"},
    {"scale.label", "Scale Lock"},
    {"scale.lock_enable", "Enable Scale Lock"},
    {"scale.lock_tip", "Toggle Scale Lock (off = free 12-semitone chromatic tuning)"},
    {"scale.locrian", "Locrian"},
    {"scale.lydian", "Lydian"},
    {"scale.major", "Major"},
    {"scale.melodic_minor", "Melodic Minor"},
    {"scale.minor", "Minor"},
    {"scale.minor_pent", "Minor Pentatonic"},
    {"scale.mixolydian", "Mixolydian"},
    {"scale.pentatonic", "Pentatonic"},
    {"scale.phrygian", "Phrygian"},
    {"scale.snap", "Snap"},
    {"scale.snap_tip", "Scale Snap (Alt: toggle \u00B7 Shift: 4\u00D7 fine \u00B11\u00A2)"},
    {"shortcuts.ctrl_lane_param",
     "Quick-adjust active lane parameter on notes (or pan on empty grid)"},
    {"shortcuts.fine_pitch", "Fine Pitch (Toggle Snap)"},
    {"shortcuts.select_all", "Select All Notes"},
    {"shortcuts.tools_group", "Vocal Sculpt Tools"},
    {"shortcuts.zoom_timeline", "Zoom Timeline"},
    {"start.demo", "Explore Zurorired Demo"},
    {"start.hint", "Everything runs locally on your machine \u2014 zero cloud uploads."},
    {"start.subtitle", "Offline vocal pitch, micro-tuning, vibrato, formant & timing studio."},
    {"status.aligning", "Aligning reference guide\u2026"},
    {"status.analyzing", "Analyzing vocal pitch\u2026"},
    {"status.exporting", "Exporting studio audio\u2026"},
    {"status.importing", "Importing vocal recording\u2026"},
    {"status.loading_demo", "Preparing Zurorired vocal demo\u2026"},
    {"status.notes_count", "{count} notes"},
    {"status.ready", "Ready"},
    {"status.rendering", "Rendering corrected vocal\u2026"},
    {"tab.tune", "Tune"},
    {"theme.accent", "Accent Color"},
    {"theme.accent_blue", "Blue"},
    {"theme.accent_graphite", "Graphite"},
    {"theme.accent_orange", "Orange"},
    {"theme.accent_teal", "Teal"},
    {"theme.dark", "Dark"},
    {"theme.light", "Light"},
    {"theme.system", "System"},
    {"tool.draw", "Pitch Curve"},
    {"tool.formant", "Formant Shift"},
    {"tool.gain", "Amplitude / Gain"},
    {"tool.glue", "Glue Notes"},
    {"tool.pan", "Hand Pan"},
    {"tool.select", "Main Pitch & Length"},
    {"tool.split", "Note Separation (Split / Glue)"},
    {"tool.vibrato", "Vibrato Modulation"},
    {"tool.warp", "Time Tool (Move / Stretch)"},
    {"tool.ripple", "Ripple"},
    {"tool.ripple_tip",
     "Ripple Timing: shift all following notes together when stretching or moving (hold Alt "
     "anytime to toggle)"},
    {"transport.edited", "Edited"},
    {"transport.loop", "Loop"},
    {"transport.original", "Original"},
    {"transport.pause", "Pause"},
    {"transport.play", "Play"},
    {"transport.record", "Record"},
    {"transport.stop", "Stop"},
    {"transport.stop_record", "Stop Rec"},
    {"view.follow", "Follow Playhead"},
    {"view.harmonies", "Harmony Ghosts"},
    {"view.lane", "Expression Lane"},
    {"view.references", "Reference Guides"},
    {"view.waveform", "Waveform Overview"},
};
// Adding or removing a row also means changing kEditorTextCount, or the build stops here. The
// check compares the number of rows only; a duplicated key or a changed order passes it.
static_assert(std::size(kEnglish) == kEditorTextCount);

// Indexed by pitch class with C at 0. Each black key has one fixed spelling whatever the scale:
// sharps for 1 and 6, flats for 3, 8 and 10. The accidentals are Unicode characters that take
// several bytes in UTF-8, so the length of a name in bytes is not its length on screen.
constexpr std::string_view kTonics[12] = {"C", "C\u266F", "D", "E\u266D", "E", "F", "F\u266F",
                                          "G", "A\u266D", "A", "B\u266D", "B"};

// Indexed by the scale kind number, so the position of a row is its meaning: 0 is chromatic, 1
// major, 2 minor and 13 custom. Inserting a key in the middle would rename the kinds after it.
// This numbering differs from the mode numbers in key_display_name, where 0 is major and 1 is
// minor.
constexpr std::string_view kScaleKeys[14] = {
    "scale.chromatic",     "scale.major",   "scale.minor",      "scale.harmonic_minor",
    "scale.melodic_minor", "scale.dorian",  "scale.phrygian",   "scale.lydian",
    "scale.mixolydian",    "scale.locrian", "scale.pentatonic", "scale.minor_pent",
    "scale.blues",         "scale.custom"};

}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const CatalogEntry> editor_texts_english() {
  return kEnglish;
}

// Hands on the same list that editor_catalog searches, so code that walks the translations sees
// what a lookup sees.
std::span<const ostrel::CatalogTranslation> editor_text_translations() {
  return editor_translated_tables();
}

// Builds a catalog anew on each call and keeps no current language here; the caller passes the
// language every time, so a switch takes effect with the next lookup. The tables handed over have
// static lifetime.
ostrel::Catalog editor_catalog(Language language) {
  return ostrel::Catalog{kEnglish, editor_translated_tables(), language};
}

std::string_view editor_text(Language language, std::string_view key) {
  // The catalog is a temporary that is gone when this statement ends, so the returned view is
  // usable only because the texts themselves lie in static tables. Code that puts lookup results
  // into the catalog object itself would break this.
  return editor_catalog(language).text(key);
}

// Returns an owned string, unlike editor_text, because the filled-in text exists in no table. For
// example, notice.deleted_notes with a count of 3 reads "Deleted 3 note(s)" in English.
std::string editor_text_format(Language language, std::string_view key,
                               std::initializer_list<ostrel::TemplateArg> args) {
  return editor_catalog(language).format(key, args);
}

std::string_view progress_cancel_text(Language language) {
  // This text comes from the kit's own catalog, so its key is absent from the English table above
  // and does not count towards kEditorTextCount.
  return ostrel::kit_text(language, "action.cancel");
}

std::string_view banner_dismiss_text(Language language) {
  // Also a kit text; looking this key up through editor_text would search the wrong catalog.
  return ostrel::kit_text(language, "notification.dismiss");
}

bool is_chinese_ui(Language language) {
  // A prefix test rather than a comparison with single languages, so every language code that
  // begins with "zh" counts, whatever script or region follows. The test is case-sensitive.
  return language.code().starts_with("zh");
}

std::string_view tonic_name(std::uint32_t pitch_class) {
  // The remainder lets callers pass a whole MIDI note number: 69 % 12 is 9, which is A. The
  // parameter is unsigned, so a negative offset has to be folded by the caller first: -1 would
  // arrive as 4294967295, leave a remainder of 3 and read as E flat instead of B.
  return kTonics[pitch_class % 12];
}

// Joins the tonic, which is the same in every language, with a translated mode word: tonic 9 and
// mode 1 give "A Minor" in English.
std::string key_display_name(Language language, std::uint32_t tonic, std::uint8_t mode) {
  std::string text(tonic_name(tonic));
  // Only modes 0 and 1 have a word here. Any other value leaves the bare tonic, so tonic 9 with
  // mode 5 reads "A" and has no trailing space.
  if (mode == 0 || mode == 1) {
    text += ' ';
    text += editor_text(language, mode == 0 ? "scale.major" : "scale.minor");
  }
  return text;
}

std::string_view scale_kind_text(Language language, std::uint32_t kind) {
  // The bound is checked before the array is read, and an unknown kind falls back to the chromatic
  // name: kind 14, one past the end, reads the same as kind 0.
  return editor_text(language, kind < std::size(kScaleKeys) ? kScaleKeys[kind] : kScaleKeys[0]);
}

// Gives minutes, seconds and hundredths. Hours are not split off, so 3725.5 seconds reads
// 62:05.50. The two-digit minute field is a minimum width and grows from 100 minutes on.
std::string format_clock(double seconds) {
  // The negated comparison matters: NaN fails every ordering test, so a plain "seconds < 0" would
  // let it through, past the limit below and into the integer cast, where its conversion is
  // undefined.
  if (!(seconds > 0.0)) seconds = 0.0;  // negative and NaN
  constexpr double kMaxMinutes = std::numeric_limits<std::uint32_t>::max();
  const double minutes = std::floor(seconds / 60.0);
  // Has to run before the cast to a 32-bit integer further down, which is undefined for values
  // that do not fit. Positive infinity ends here too, since its floor is still infinity.
  if (minutes >= kMaxMinutes) {
    // The clock stops at its largest reading instead of printing a rest of hours.
    return fmt::format("{:02}:{:05.2f}", std::numeric_limits<std::uint32_t>::max(), 59.99);
  }
  // For 125.25 seconds the floor of 2.0875 gives 2 minutes and the rest is 5.25, printed as
  // 02:05.25. The width of 5 in the format counts the decimal point, so 5.25 gets its leading
  // zero.
  const double rest = seconds - minutes * 60.0;
  return fmt::format("{:02}:{:05.2f}", static_cast<std::uint32_t>(minutes), rest);
}

}  // namespace ludmark::editor
