// The workspace's English texts: every key its views show, in the catalog's fixed
// order (every translated table repeats it), and the catalog built from them.

#include "views/workspace/catalog.h"
#include "views/workspace/translation_tables.h"

namespace dovrel {
namespace {

using ostrel::CatalogEntry;
using ostrel::CatalogTranslation;
using ostrel::Language;

constexpr CatalogEntry kEnglish[] = {
    {"action.apply", "Apply"},
    {"action.cancel", "Cancel"},
    {"action.close", "Close"},
    {"action.continue", "Continue"},
    {"action.delete", "Delete"},
    {"action.details", "Details"},
    {"action.dismiss", "Dismiss"},
    {"action.redo", "Redo"},
    {"action.undo", "Undo"},
    {"analysis.apply_split", "Apply to score"},
    {"analysis.isolate_hint", "Isolate piano before transcribing a mix"},
    {"analysis.quantize", "Quantize"},
    {"analysis.retry", "Transcribe again"},
    {"analysis.retry_hint", "Transcribing again replaces the notes and chords in this score."},
    {"analysis.retry_title", "Transcribe again?"},
    {"analysis.run", "Transcribe"},
    {"analysis.sensitivity", "Sensitivity"},
    {"analysis.separate", "Separate"},
    {"analysis.split", "Staff split"},
    {"analysis.split_hint", "Notes below this pitch go on the lower staff."},
    {"audio.acoustic", "Acoustic piano"},
    {"audio.electric", "Electric piano"},
    {"audio.synth", "Synth keys"},
    {"clock.bar", "Bar"},
    {"clock.meter", "Meter"},
    {"clock.replace", "Apply one tempo and meter across the score."},
    {"clock.settings", "Tempo and meter"},
    {"count.chords", "{chords} chords"},
    {"count.notes", "{notes} notes"},
    {"demo.title", "First Light"},
    {"error.edit", "Could not apply the edit."},
    {"error.export", "Could not export the score:"},
    {"error.open", "Could not open the file."},
    {"error.playback", "Playback is unavailable."},
    {"error.transcribe", "Could not transcribe the recording."},
    {"error.write", "Could not write the file."},
    {"file.audio", "Audio"},
    {"file.discard", "Discard changes"},
    {"file.drop", "Drop audio, MIDI or a Dovrel project"},
    {"file.export_midi", "Export MIDI…"},
    {"file.export_musicxml", "Export MusicXML…"},
    {"file.export_pdf", "Export PDF…"},
    {"file.new", "New score"},
    {"file.open", "Open a file"},
    {"file.open_any", "Open in Dovrel"},
    {"file.open_midi", "Import keyboard MIDI"},
    {"file.open_midi_menu", "Import keyboard MIDI…"},
    {"file.open_project", "Open project"},
    {"file.open_project_menu", "Open project…"},
    {"file.open_song", "Open song audio"},
    {"file.open_song_menu", "Open song audio…"},
    {"file.open_stem", "Open keyboard recording or stem"},
    {"file.open_stem_menu", "Open keyboard recording or stem…"},
    {"file.project", "Dovrel project"},
    {"file.recent", "Recent"},
    {"file.save", "Save project"},
    {"file.save_as", "Save project as…"},
    {"file.save_dialog", "Save file"},
    {"file.supported", "All supported files"},
    {"file.unsaved", "Unsaved changes"},
    {"file.unsaved_hint",
     "Save your project before replacing it, or continue and discard your changes."},
    {"file.untitled", "Untitled"},
    {"harmony.chords", "Chords"},
    {"harmony.detect", "Detect chords from notes"},
    {"harmony.edit", "Edit chord"},
    {"harmony.edit_at_playhead", "Edit chord at playhead…"},
    {"harmony.entry_hint", "Use a chord symbol such as Am7 or G/B. Clear the field to remove it."},
    {"harmony.interact", "Click to seek · double-click or right-click to edit a chord"},
    {"harmony.on_score", "Score chords"},
    {"help.loop_keys", "Set loop start, set loop end, toggle loop"},
    {"help.loop_wave", "Select the loop range on the waveform"},
    {"help.play", "Play or pause"},
    {"help.play_space", "Play or pause · Space"},
    {"help.shortcuts", "Keyboard shortcuts"},
    {"help.zoom", "Zoom score or piano roll"},
    {"help.group_playback", "Playback & transport"},
    {"help.group_editing", "Score, chords & file"},
    {"help.toggle_keyboard", "Show or hide live keyboard strip"},
    {"help.toggle_chords", "Show or hide chord symbols on staff"},
    {"help.undo_redo", "Undo / Redo"},
    {"key.major", "{pitch} major"},
    {"key.minor", "{pitch} minor"},
    {"menu.appearance", "Appearance"},
    {"menu.edit", "Edit"},
    {"menu.file", "File"},
    {"menu.help", "Help"},
    {"menu.language", "Language"},
    {"menu.playback", "Playback"},
    {"menu.view", "View"},
    {"mixer.backing", "Backing"},
    {"mixer.backing_keys", "+Score"},
    {"mixer.click", "Click"},
    {"mixer.isolated", "Piano"},
    {"mixer.master", "Master"},
    {"mixer.mute", "Mute channel"},
    {"mixer.original", "Original"},
    {"mixer.piano", "Isolated piano"},
    {"mixer.score", "Score"},
    {"mixer.solo", "Solo channel"},
    {"mixer.title", "Mixer"},
    {"mixer.preset_backing", "No Keys"},
    {"mixer.ch_stem", "Piano"},
    {"mixer.ch_score", "Synth"},
    {"mixer.preset_hint",
     "Original mix · No Keys backing · Backing + Score synth · Isolated Piano stem · Score synth "
     "only"},
    {"note.audition", "Audition note"},
    {"note.confidence", "Detection confidence"},
    {"note.left", "Lower staff"},
    {"note.length", "Length"},
    {"note.pitch", "MIDI pitch"},
    {"note.right", "Upper staff"},
    {"note.start", "Start"},
    {"note.title", "Note"},
    {"note.velocity", "Velocity"},
    {"roll.title", "Piano roll"},
    {"score.follow", "Follow score"},
    {"score.title", "Score"},
    {"score.zoom_reset", "Reset zoom"},
    {"score.split_badge", "Split {pitch}"},
    {"score.chord_empty", "Add chord…"},
    {"start.demo", "Try sample"},
    {"start.hint", "Open a piano or keyboard recording to create a two-staff score."},
    {"start.subtitle", "Keyboard transcription & practice"},
    {"status.audio", "Audio ready"},
    {"status.cancelled", "Analysis cancelled"},
    {"status.exported", "Exported"},
    {"status.harmony", "Analyzing chords"},
    {"status.isolate", "Isolating piano"},
    {"status.no_notes", "No clear keyboard notes were found."},
    {"status.notes", "Recognizing keyboard notes"},
    {"status.opening", "Opening"},
    {"status.preparing", "Preparing playback"},
    {"status.ready", "Ready"},
    {"status.saved", "Saved"},
    {"status.writing", "Writing file"},
    {"status.weak_keyboard_stem",
     "Too little keyboard evidence for a full score · chords from the original"},
    {"theme.dark", "Dark"},
    {"theme.light", "Light"},
    {"theme.system", "System"},
    {"transport.click", "Metronome"},
    {"transport.jump", "Go to start"},
    {"transport.loop", "Loop A–B"},
    {"transport.loop_clear", "Clear loop"},
    {"transport.loop_end", "Mark loop end"},
    {"transport.loop_start", "Mark loop start"},
    {"transport.pause", "Pause"},
    {"transport.play", "Play"},
    {"transport.stop", "Stop"},
    {"wave.recording", "Recording timeline"},
    {"wave.score", "Score timeline"},
    {"wave.fit", "Fit the whole timeline"},
    {"about.menu", "About Dovrel"},
    {"about.engine", "Engine"},
    {"about.engine_value", "C++23 engine · Ostrel interface toolkit · Bravura music font (SMuFL)"},
    {"about.description",
     "Offline keyboard transcription, engraved grand-staff notation, chord recognition, and "
     "practice mixing."},
    {"view.keyboard", "Keyboard"},
    {"view.keyboard_menu", "Live keyboard strip"},
    {"keyboard.left_hand", "LH"},
    {"keyboard.right_hand", "RH"},
    {"keyboard.hint",
     "Click any key to audition · Left hand below {split}, right hand from {split}"},
};
// Stops the build when a row is added or removed here without the same change to kDovrelWordCount.
// It compares the number of rows and nothing else: two swapped rows or a key entered twice in
// place of another still give the same size. The order that the translated tables repeat therefore
// has to be kept by hand, and a new row needs its counterpart at the same position in each of
// them.
static_assert(std::size(kEnglish) == kDovrelWordCount);

}  // namespace

// Gives other source files their way to the rows, since kEnglish sits in an unnamed namespace and
// can't be named outside this one. The span copies nothing and points into a constant array with
// static storage, so a caller may keep it for as long as the program runs. Its size equals
// kDovrelWordCount by the assertion above.
std::span<const CatalogEntry> dovrel_words_english() {
  return kEnglish;
}

// Passes on what dovrel_translated_tables() yields, without filtering or reordering it. The
// catalog built below takes its translations from here too, so code that inspects the tables
// through this function sees the same ones that lookups use.
std::span<const CatalogTranslation> dovrel_word_translations() {
  return dovrel_translated_tables();
}

// Builds a new catalog at each call from the English rows, the translations and the language asked
// for. Nothing is cached here, so there is no stored catalog to refresh after a language switch:
// the next call simply carries the new language. The two overloads differ in where the language
// comes from, and this one does the building for both, as well as for dovrel_text.
ostrel::Catalog dovrel_catalog(Language language) {
  return ostrel::Catalog{kEnglish, dovrel_word_translations(), language};
}

// For views, which have a Ui at hand: the language is read from the Ui's context at the moment of
// the call. A catalog that a caller keeps was built for the language active back then, so drawing
// code should ask again rather than hold one across a language change.
ostrel::Catalog dovrel_catalog(const ui::Ui& ui) {
  return dovrel_catalog(ostrel::active_language(ui.ctx()));
}

// Looks up one text for callers that know the language but have no Ui. The catalog is a temporary
// that is gone once this returns, so the returned view has to point into the text tables or the
// caller's key, never into the catalog object itself. Keep that in mind before giving Catalog
// texts of its own.
std::string_view dovrel_text(Language language, std::string_view key) {
  return dovrel_catalog(language).text(key);
}

}  // namespace dovrel
