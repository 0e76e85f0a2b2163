// The plug-in's English texts in the catalog's fixed order (every translated table
// repeats it), and the catalog built from them.

#include "components/copy/translation_tables.h"
#include "nattle/components/copy.h"

namespace nattle::components {
namespace {

using ostrel::CatalogEntry;

// Holds the English wording as one constant table and hands it out as bare rows, as part of a
// catalog joined with the translated tables for a chosen language, or as a single text looked up
// by key. Nothing here is changed at run time, so no function depends on another having run first.
// Position carries meaning as well as the key: the parameter names take indices 0 to 32 with
// param.bypass last, so section.tone sits at 33, genre.pop at 39 and program.original at 51. Equal
// wording under separate keys, such as the two "Open audio" rows, lets each place be translated on
// its own.
constexpr CatalogEntry kEnglish[] = {
    // Parameter names by id (0..31 and Bypass; the enable switches use the section names).
    {"param.amount", "Amount"},
    {"param.input", "Input"},
    {"param.low_cut", "Low cut"},
    {"param.bass_frequency", "Bass frequency"},
    {"param.bass", "Bass"},
    {"param.body_frequency", "Body frequency"},
    {"param.body", "Body"},
    {"param.presence_frequency", "Presence frequency"},
    {"param.presence", "Presence"},
    {"param.air", "Air"},
    {"param.bass_control", "Bass control"},
    {"param.low_mid_control", "Low-mid control"},
    {"param.harshness_control", "Harshness control"},
    {"param.threshold", "Threshold"},
    {"param.ratio", "Ratio"},
    {"param.attack", "Attack"},
    {"param.release", "Release"},
    {"param.sidechain_low_cut", "Sidechain low cut"},
    {"param.compression_mix", "Compression mix"},
    {"param.transients", "Transients"},
    {"param.drive", "Drive"},
    {"param.asymmetry", "Asymmetry"},
    {"param.saturation_mix", "Saturation mix"},
    {"param.width", "Width"},
    {"param.mono_bass", "Mono bass"},
    {"param.balance", "Balance"},
    {"param.side_air", "Side air"},
    {"param.gain", "Gain"},
    {"param.ceiling", "Ceiling"},
    {"param.limiter_release", "Limiter release"},
    {"param.hold", "Hold"},
    {"param.stereo_link", "Stereo link"},
    {"param.bypass", "Bypass"},
    // Sections, by section 0..5.
    {"section.tone", "Tone"},
    {"section.contour", "Contour"},
    {"section.dynamics", "Dynamics"},
    {"section.colour", "Colour"},
    {"section.image", "Image"},
    {"section.limit", "Limit"},
    // Genres, by genre 0..11.
    {"genre.pop", "Pop"},
    {"genre.rock", "Rock"},
    {"genre.club", "Club"},
    {"genre.beats", "Beats"},
    {"genre.soul", "Soul"},
    {"genre.acoustic", "Acoustic"},
    {"genre.score", "Score"},
    {"genre.heavy", "Heavy"},
    {"genre.jazz", "Jazz"},
    {"genre.electronic", "Electronic"},
    {"genre.drums", "Drums"},
    {"genre.repair", "Repair"},
    // Programs.
    {"program.original", "Original"},
    {"program.custom", "Custom"},
    // Units and states.
    {"unit.db", "dB"},
    {"unit.hz", "Hz"},
    {"unit.khz", "kHz"},
    {"unit.ms", "ms"},
    {"state.on", "On"},
    {"state.off", "Off"},
    // Captions.
    {"knob.punch", "Punch"},
    // The preset library page.
    {"library.presets", "Presets"},
    {"library.search", "Search"},
    {"library.favorites", "Favorites"},
    {"library.save_preset", "Save preset"},
    {"library.all_sounds", "All sounds"},
    {"library.my_presets", "My presets"},
    {"library.suggested", "Suggested"},
    {"library.preset_options", "Preset options"},
    {"library.rename", "Rename"},
    {"library.overwrite", "Overwrite"},
    {"library.delete", "Delete"},
    {"library.first_use", "Your saved sounds appear here"},
    {"library.no_match", "No presets match"},
    // The overlays: the Settings, Export and save-choice sheets, the welcome and loading
    // dialogs.
    {"settings_sheet.reset_mix", "Reset mix"},
    {"export_sheet.title", "Export"},
    {"export_sheet.monitoring_note", "Monitoring is excluded from the WAV."},
    {"export_sheet.int16", "16-bit"},
    {"export_sheet.int24", "24-bit"},
    {"export_sheet.float32", "32-bit float"},
    {"export_sheet.previewing", "You\u2019re previewing a mix."},
    {"export_sheet.export_mine", "Export my version"},
    {"preview_choice.keep_sound", "Keep this sound"},
    {"save_choice.title", "Save project"},
    {"save_choice.question", "Which mix should the project keep?"},
    {"save_choice.save_mine", "Save my version"},
    {"welcome.prompt", "Start a mix"},
    {"welcome.open_audio", "Open audio"},
    {"welcome.open_project", "Open project"},
    {"welcome.try_demo", "Try the demo"},
    {"welcome.drop_hint", "Drop a stereo mix here"},
    {"loading.checking_audio", "Checking audio"},
    // The command row, listen controls, report card, section displays and response plot.
    {"reference.open", "Open reference"},
    {"reference.match_tone", "Match tone"},
    {"reference.track", "Reference"},
    {"playback.loop", "Loop"},
    {"playback.leave_loop", "Leave the loop and keep playing"},
    {"listen.stereo", "Stereo"},
    {"listen.mono", "Mono"},
    {"listen.sides", "Sides"},
    {"listen.delta", "Delta"},
    {"listen.resume", "Resume processing"},
    {"listen.hear_original", "Hear the original"},
    {"listen.match_level", "Match level"},
    {"listen.match_level_hint",
     "Match playback volume when comparing. Export level stays the same."},
    {"command.open_audio", "Open audio"},
    {"command.open_project", "Open project"},
    {"command.save_project_as", "Save project as\u2026"},
    {"command.save_project", "Save project"},
    {"command.export", "Export"},
    {"command.load_preset", "Load preset"},
    {"command.dod_ederez", "Dod Ederez"},
    {"command.play_pause", "Play or pause"},
    {"command.compare_a", "Compare A"},
    {"command.compare_b", "Compare B"},
    {"command.softer_passage", "Play a softer passage"},
    {"command.louder_passage", "Play a louder passage"},
    {"command.full_song", "Full song"},
    {"command.end_preview", "End preview"},
    {"command.shortcuts", "Keyboard shortcuts"},
    {"report.tuned_input", "Tuned to this input"},
    {"report.tuned_track", "Tuned to this track"},
    {"report.status_tone", "Switch between versions. Fine-tune below."},
    {"report.status_level", "Using level and dynamics only"},
    {"report.excerpt", "Excerpt"},
    {"report.play_excerpt", "Play excerpt"},
    {"report.blend", "Blend"},
    {"report.balanced", "Balanced"},
    {"report.warm", "Warm"},
    {"report.punchy", "Punchy"},
    {"report.integrated", "Integrated"},
    {"report.true_peak", "True peak"},
    {"report.tone_equal_loudness", "Tone at equal loudness"},
    {"report.low_mids", "Low mids"},
    {"report.upper_mids", "Upper mids"},
    {"report.treble", "Treble"},
    {"report.unavailable", "Comparison unavailable"},
    {"report.measuring", "Measuring both versions"},
    {"unit.s", "s"},
    {"colour.test_tone", "Test tone"},
    {"colour.harmonics", "Harmonics"},
    {"colour.test_tone_hint",
     "The test tone follows the level before saturation. You won\u2019t hear it."},
    {"colour.drag_hint", "Drag vertically to blend in saturation"},
    {"field.monitor_hint", "Monitor only. The exported mix stays stereo."},
    {"field.left", "L"},
    {"field.right", "R"},
    {"field.drag_hint", "Drag to change stereo width"},
    {"field.title", "Stereo field"},
    {"field.center", "Center"},
    {"fold.mono_short", "M"},
    {"fold.title", "Mono fold-down"},
    {"fold.lost", "Lost in mono"},
    {"fold.cancelled", "Cancelled out"},
    {"fold.side_energy", "Side energy"},
    {"fold.mono_change", "Mono change"},
    {"plot.gain_reduction", "Gain reduction"},
    {"plot.processed", "Processed"},
    {"plot.range", "Range"},
    {"plot.depth", "Depth"},
    {"dynamics.drag_hint", "Drag to move the ceiling"},
    {"meters.measured", "Measured"},
    {"meters.adjust_level", "Adjust level"},
    {"meters.reset", "Reset meters"},
    {"meters.momentary", "Momentary"},
    {"meters.short_term", "Short term"},
    {"meters.correlation", "Correlation"},
    {"meters.show_stereo_field", "Show stereo field"},
    {"meters.spectrum", "Spectrum"},
    {"meters.output", "Output"},
    {"stage.overview", "Overview"},
};
// Ties the number of rows to kNattleTextCount, so a row added or dropped without changing that
// constant stops the build. Only the count is compared: swapping two rows, removing one while
// adding another, or misspelling a key still compiles. The order must therefore be kept by hand;
// exchanging section.tone and section.contour would leave positions 33 and 34 out of step with the
// same positions in the translated tables. A new text needs its row here, the same place in the
// translated order and the raised count together.
static_assert(std::size(kEnglish) == kNattleTextCount);

}  // namespace

// The span views kEnglish itself, so no row is copied and the caller owns nothing. The array has
// static storage duration, which keeps the span valid for as long as the program runs.
std::span<const CatalogEntry> nattle_texts_english() {
  // The length comes from the array type, so a new row is included without any change here.
  return kEnglish;
}

// Passes the generated tables on as they are. A caller that wants the English rows beside them
// pairs this with nattle_texts_english, which gives the same two inputs that nattle_catalog joins.
std::span<const ostrel::CatalogTranslation> nattle_text_translations() {
  return nattle_translated_tables();
}

// Builds a new catalog on each call from the language passed in; no current language is stored
// here. Switching language therefore means asking for another catalog, not altering a shared one.
ostrel::Catalog nattle_catalog(Language language) {
  return ostrel::Catalog{kEnglish, nattle_translated_tables(), language};
}

// Suits a single lookup, since each call builds a catalog just for that one key. Code that reads
// many texts in a row can keep one catalog from nattle_catalog and ask it directly.
std::string_view nattle_text(Language language, std::string_view key) {
  // The catalog is a temporary that ends with this statement while the view is handed on, so the
  // characters must live outside the catalog object, as the literals in kEnglish do. If Catalog
  // ever came to own its strings, the results of this function would dangle.
  return nattle_catalog(language).text(key);
}

}  // namespace nattle::components
