// The bass editor's English texts: every catalog key, in the catalog's fixed order
// (every translated table repeats it), the locale mapping and the catalog built from
// them.

#include "views/shell/catalog.h"

#include <array>
#include <iterator>

#include "grumbolt/domain/note/labels.h"
#include "views/shell/translation_tables.h"

namespace grumbolt {
namespace {

using ostrel::CatalogEntry;
using ostrel::Language;

// Code asks for these entries by literal key, such as "menu.export" in file_menu, so the compiler
// does not notice a misspelt key; the lookup then falls through to the key itself, which appears
// on screen. A new entry needs the same position in each translated table and a matching
// kGrumboltWordCount. Equal English texts keep separate keys where they serve different places:
// "menu.same_pitch" and "timeline.ctx_same_pitch" read the same here, yet a translation may word
// them differently.
constexpr CatalogEntry kEnglish[] = {
    {"menu.file", "File"},
    {"menu.edit", "Edit"},
    {"menu.playback", "Playback"},
    {"menu.analysis", "Analysis"},
    {"menu.view", "View"},
    {"menu.help", "Help"},
    {"menu.open_audio", "Open Audio File…"},
    {"menu.open_project", "Open Project (.grumbo)…"},
    {"menu.new_blank", "New Blank Session"},
    {"menu.demo_groove", "Load Built-in Studio Groove"},
    {"menu.recent", "Recent Files"},
    {"menu.recent_empty", "No recent files"},
    {"menu.save_project", "Save Project"},
    {"menu.save_project_as", "Save Project As…"},
    {"menu.export", "Export…"},
    {"menu.quit", "Quit"},
    {"menu.undo", "Undo"},
    {"menu.redo", "Redo"},
    {"menu.cut", "Cut"},
    {"menu.copy", "Copy"},
    {"menu.paste", "Paste"},
    {"menu.duplicate", "Duplicate"},
    {"menu.delete", "Delete Selected"},
    {"menu.select_all", "Select All Notes"},
    {"menu.same_pitch", "Switch Same-Pitch String"},
    {"menu.optimize_fingering", "Optimize Bass Fingering"},
    {"menu.quantize", "Quantize Notes"},
    {"menu.play_pause", "Play / Pause"},
    {"menu.stop", "Stop"},
    {"menu.jump_start", "Jump to Start"},
    {"menu.loop_sub", "A/B Loop"},
    {"menu.loop_toggle", "Toggle Loop"},
    {"menu.loop_set_a", "Set Loop A at Playhead"},
    {"menu.loop_set_b", "Set Loop B at Playhead"},
    {"menu.loop_clear", "Clear Loop"},
    {"menu.speed_sub", "Playback Speed"},
    {"menu.pitch_sub", "Pitch Transpose"},
    {"menu.audition_toggle", "Audition Bass on Edit"},
    {"menu.transcribe", "Run AI Bass Transcription"},
    {"menu.tuning_sub", "Bass Tuning"},
    {"menu.auto_separate", "Separate Bass Stem (HTDemucs)"},
    {"menu.theme_sub", "Appearance"},
    {"menu.accent_sub", "Accent Color"},
    {"menu.chord_sub", "Chord Notation"},
    {"menu.language_sub", "Language"},
    {"menu.follow_playhead", "Follow Playhead"},
    {"menu.fit_timeline", "Fit Whole Track"},
    {"menu.settings", "Settings…"},
    {"menu.shortcuts", "Keyboard Shortcuts…"},
    {"menu.about", "About Grumbolt"},
    {"common.close", "Close"},
    {"common.done", "Done"},
    {"common.cancel", "Cancel"},
    {"common.reset", "Reset"},
    {"theme.system", "System"},
    {"theme.dark", "Dark"},
    {"theme.light", "Light"},
    {"accent.teal", "Teal"},
    {"accent.blue", "Blue"},
    {"accent.amber", "Amber"},
    {"accent.graphite", "Graphite"},
    {"chord.symbols", "Chord Names (Em7)"},
    {"chord.degrees", "Scale Degrees (1m7)"},
    {"oled.note", "ACTIVE BASS"},
    {"oled.harmony", "KEY & TEMPO"},
    {"oled.timecode", "TIMECODE & LOOP"},
    {"oled.output", "STEREO OUT"},
    {"oled.next", "NEXT"},
    {"oled.end", "END"},
    {"oled.ready", "Ready"},
    {"oled.peak", "PEAK"},
    {"deck.transcribe", "AI Transcribe"},
    {"deck.snap", "Snap"},
    {"deck.quantize", "Quantize"},
    {"deck.audition", "Audition"},
    {"deck.follow", "Follow"},
    {"deck.export", "Export"},
    {"deck.fit", "Fit"},
    {"timeline.double_click_hint",
     "Double-click to add · Bottom bar / Right-drag to pan · Scroll to zoom"},
    {"timeline.ctx_audition", "Audition Note"},
    {"timeline.ctx_same_pitch", "Switch Same-Pitch String"},
    {"timeline.ctx_duplicate", "Duplicate"},
    {"timeline.ctx_delete", "Delete"},
    {"timeline.empty_prompt",
     "Drop an audio track, press Ctrl+O, or double-click any string to write bass tab"},
    {"inspector.multi_title", "MULTI-SELECTION"},
    {"inspector.fret", "Fret"},
    {"inspector.velocity", "Velocity"},
    {"inspector.alt_string", "Alt String"},
    {"inspector.audition", "Pluck"},
    {"inspector.transpose", "Transpose"},
    {"mixer.bass", "Bass"},
    {"mixer.backing", "Backing"},
    {"mixer.master", "Master"},
    {"mixer.orig", "Orig"},
    {"mixer.backing_synth", "+Synth"},
    {"mixer.bass_solo", "Bass"},
    {"mixer.no_bass", "NoBass"},
    {"mixer.synth_only", "Synth"},
    {"mixer.speed", "Speed"},
    {"mixer.pitch", "Pitch"},
    {"mixer.solo_tip", "Solo this stem"},
    {"mixer.mute_tip", "Mute this stem"},
    {"mixer.synth", "Synth"},
    {"tech.normal", "Norm"},
    {"tech.ghost", "Ghost"},
    {"tech.hammer", "H-On"},
    {"tech.pull", "P-Off"},
    {"tech.slide", "Slide"},
    {"tech.slap", "Slap"},
    {"startup.title", "Grumbolt Studio"},
    {"startup.subtitle", "Offline AI bass stem separation, tablature editing & practice workbench"},
    {"startup.open_audio", "Open Audio Track"},
    {"startup.open_audio_desc", "MP3, WAV, FLAC, M4A, OGG — separate & transcribe locally"},
    {"startup.open_project", "Open .grumbo Project"},
    {"startup.open_project_desc", "Resume a portable bundle with embedded stems & tab edits"},
    {"startup.try_groove", "Explore Built-in Studio Groove"},
    {"startup.try_groove_desc", "Midnight Pocket Groove · 112 BPM · E min · playable & editable"},
    {"startup.recent", "Recent Sessions"},
    {"startup.btn_open_audio", "Open Audio"},
    {"startup.btn_open_project", "Open Project"},
    {"startup.btn_try_groove", "Try Groove"},
    {"export.title", "Export Bass Session"},
    {"export.subtitle", "Choose a delivery format for your bass transcription or practice stems"},
    {"export.midi", "MIDI Bass Track (.mid)"},
    {"export.midi_desc", "DAW-ready SMF Type 1 with tempo, key & chord markers"},
    {"export.pdf", "Print-Ready Bass Tab PDF (.pdf)"},
    {"export.pdf_desc", "Engraved 4/5-string bass tablature with chord symbols"},
    {"export.bass_wav", "Isolated Bass Stem (.wav)"},
    {"export.bass_wav_desc", "High-resolution 44.1 kHz isolated bass track"},
    {"export.nobass_wav", "No-Bass Backing Track (.wav)"},
    {"export.nobass_wav_desc", "Play-along backing mix with bass cleanly removed"},
    {"export.text", "Plain Text Tab & Notes (.txt)"},
    {"export.text_desc", "Clean TSV note, fret & chord summary for quick review"},
    {"export.button", "Export"},
    {"settings.title", "Studio Settings"},
    {"settings.subtitle", "Appearance, language, bass audition & studio workflow"},
    {"settings.sec_appearance", "Appearance & Language"},
    {"settings.sec_workflow", "Workflow & Transcription"},
    {"settings.theme_desc", "Switch between dark studio, crisp daylight, or system theme"},
    {"settings.accent_desc", "Highlight color for active frets, playhead & faders"},
    {"settings.lang_label", "Interface Language"},
    {"settings.lang_desc", "Applies immediately across menus, cockpit & modals"},
    {"settings.chord_desc", "Show absolute chord names or key-relative scale degrees"},
    {"settings.follow_desc", "Auto-scroll timeline with playhead during playback"},
    {"settings.audition_desc", "Play warm electric bass pluck when clicking notes or frets"},
    {"settings.separate_desc", "Isolate bass with HTDemucs before Basic Pitch + CREPE"},
    {"shortcuts.title", "Keyboard Shortcuts"},
    {"shortcuts.subtitle", "Fast bassist editing and transport control"},
    {"shortcuts.fret_input", "Direct Fret Input (e.g. 1 then 2 → Fret 12)"},
    {"shortcuts.string_transpose", "Change String / Alt+↑↓ Transpose Semitone"},
    {"shortcuts.nudge", "Nudge Note Timing (Shift = Fine)"},
    {"about.subtitle", "Native offline AI bass transcription, tablature editor & practice studio"},
    {"about.version", "Version"},
    {"about.website", "Website"},
    {"confirm.discard", "Discard Changes"},
    {"drop.hint", "Drop audio file or .grumbo project to open"},
};
// Stops the build when an entry is added or removed without changing the shared count. It compares
// the number of entries and nothing else, so a swapped order or a misspelt key still compiles.
static_assert(std::size(kEnglish) == kGrumboltWordCount);

// The kit orders French before Spanish; the editor's locale the other way round.
constexpr std::array<Language::Value, kLocaleCount> kLocaleLanguage = {Language::English,
                                                                       Language::ChineseSimplified,
                                                                       Language::ChineseTraditional,
                                                                       Language::Japanese,
                                                                       Language::Korean,
                                                                       Language::German,
                                                                       Language::Spanish,
                                                                       Language::French,
                                                                       Language::Portuguese,
                                                                       Language::Russian};

// Indexed by the Locale value, so the order has to follow the enum: slot 6 is "Es" and slot 7 is
// "Fr". Too many names fail to compile, but a missing one leaves an empty view in the last slot
// without an error. These are stored names, not screen texts; changing one changes what the
// preferences file has to contain.
constexpr std::string_view kLocaleNames[kLocaleCount] = {"En", "ZhHans", "ZhHant", "Ja", "Ko",
                                                         "De", "Es",     "Fr",     "Pt", "Ru"};
// Also indexed by the Locale value. Each language is named in its own script and stays out of the
// catalog, so that a reader who cannot follow the current interface language can still find their
// own in the language menu.
constexpr std::string_view kDisplayNames[kLocaleCount] = {
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Español",  "Français", "Português", "Русский"};

}  // namespace

// Goes through kLocaleLanguage instead of casting the number, because the two enums order Spanish
// and French differently and a cast would exchange them. Locale::Es has the value 6 and reads slot
// 6, which holds Language::Spanish.
base::Language locale_language(Locale locale) noexcept {
  const auto i = static_cast<std::size_t>(locale);
  // An enum class can hold any value of its underlying byte, so a Locale made by a cast may lie
  // past Ru. The bound test keeps such a value from indexing outside the table and answers English
  // instead.
  return i < kLocaleCount ? Language(kLocaleLanguage[i]) : Language(Language::English);
}

// The inverse of locale_language, found by searching the same table, so that one edit to the table
// changes both directions together. Language::French is met at index 7 and gives Locale::Fr. With
// ten slots a linear scan is enough.
Locale language_locale(base::Language language) noexcept {
  for (std::size_t i = 0; i < kLocaleCount; ++i)
    if (kLocaleLanguage[i] == language.value()) return static_cast<Locale>(i);
  // Reached when no slot holds the language, so a kit language that the editor has no Locale for
  // falls back to English.
  return Locale::En;
}

// Reports a bad byte to the caller where locale_language would quietly answer English, so the
// caller can tell a stored English from an unusable value and pick its own default.
std::optional<Locale> locale_from_byte(std::uint8_t byte) noexcept {
  // The test has to come before the cast, since the cast itself accepts every byte. 9 passes and
  // becomes Ru; 10 is the first value refused.
  if (byte >= kLocaleCount) return std::nullopt;
  return static_cast<Locale>(byte);
}

// The position in the span is the Locale value, so a reader of a stored name can search for it and
// turn the index back into a Locale. The span points at a static array and stays valid for the
// whole run.
std::span<const std::string_view> locale_names() noexcept {
  return kLocaleNames;
}

std::string_view locale_display_name(Locale locale) noexcept {
  const auto i = static_cast<std::size_t>(locale);
  // A value past the last locale shows "English", the same fallback that locale_language takes, so
  // the name and the texts agree even for a bad value.
  return i < kLocaleCount ? kDisplayNames[i] : kDisplayNames[0];
}

// Hands out a view of the static table without copying it. The entries come in table order, which
// lets a caller compare them position by position with a translated table.
std::span<const CatalogEntry> grumbolt_words_english() {
  return kEnglish;
}

// Forwards to the generated-or-written tables behind translation_tables.h, so that users of the
// catalog need to include catalog.h alone.
std::span<const ostrel::CatalogTranslation> grumbolt_word_translations() {
  return grumbolt_translated_tables();
}

// Each call builds a Catalog from the static tables and keeps no current language here, so a
// language change takes effect with the next call that passes the new Locale. Code that needs many
// texts, such as the dialogs, builds one and reuses it.
ostrel::Catalog grumbolt_catalog(Locale locale) {
  return ostrel::Catalog{kEnglish, grumbolt_word_translations(), locale_language(locale)};
}

// Meant for single lookups, since it builds a catalog for each call. An unknown key can come back
// as the text, so the characters behind the key argument should live as long as the returned view;
// the string literals used by the menus do.
std::string_view catalog_text(Locale locale, std::string_view key) {
  // The Catalog is a temporary that ends with this statement, so the returned view has to refer to
  // the static tables or to the key, not to storage inside the Catalog.
  return grumbolt_catalog(locale).text(key);
}

std::string_view pick_en_or_zh(Locale locale, std::string_view english,
                               std::string_view chinese) noexcept {
  // The first argument is now a Language and not a Locale, so this selects the overload for that
  // type and does not call itself. The choice between the two texts is thus made in one place for
  // both argument types.
  return grumbolt::pick_en_or_zh(locale_language(locale), english, chinese);
}

}  // namespace grumbolt
