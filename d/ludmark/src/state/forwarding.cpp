// Forwarding decisions that need no engine.

#include "state/forwarding.h"

#include <algorithm>
#include <filesystem>

#include "base/uuid.h"
#include "views/shell/canvas_records.h"

namespace ludmark::editor {

UndoGroup begin_or_continue_group(UndoGroup& group, bool gesture) {
  if (gesture) {
    if (!group.open) {
      const base::Uuid id = base::random_uuid();
      // The identity is filled most significant byte first: i = 0 shifts by 56 and i = 7 by 0, so
      // bytes 0 to 7 hold the high half and bytes 8 to 15 the low half.
      for (std::size_t i = 0; i < 8; ++i) {
        group.identity[i] = static_cast<std::uint8_t>(id.high >> (56 - 8 * i));
        group.identity[8 + i] = static_cast<std::uint8_t>(id.low >> (56 - 8 * i));
      }
      group.open = true;
    }
    return group;
  }
  // Copied before the group closes, so a plain edit that ends a gesture still carries that
  // gesture's identity. The next gesture finds the group closed and draws a new one.
  const UndoGroup tag = group;
  group.open = false;
  return tag;
}

std::string suggested_export_name(std::string_view title, std::string_view extension) {
  std::string name(title);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == ' ' || c == '/' || c == '\\'; }, '-');
  name += '.';
  name += extension;
  return name;
}

std::string with_extension(std::string path, std::string_view extension) {
  // Any extension already present is kept, even one that differs from `extension`: "take" becomes
  // "take.wav", while "take.aif" stays as it is.
  if (std::filesystem::path(path).extension().empty()) {
    path += '.';
    path += extension;
  }
  return path;
}

std::string_view audio_export_extension(ExportEncoding encoding) {
  // Relies on the order of the enumerators: the three WAV encodings must keep the values 0 to 2.
  return static_cast<std::uint8_t>(encoding) < 3 ? "wav" : "flac";
}

EditorRequest export_audio_request(std::string path, const WorkspaceViewState& view) {
  EditorRequest request;
  request.code = RequestCode::ExportAudio;
  request.path = with_extension(std::move(path), audio_export_extension(view.export_encoding));
  request.sample_rate = view.export_rate;
  request.option = view.export_scope;
  request.flag = view.export_dither;
  request.encoding = static_cast<std::uint8_t>(view.export_encoding);
  return request;
}

EditorRequest export_midi_request(std::string path) {
  EditorRequest request;
  request.code = RequestCode::ExportMidi;
  request.path = with_extension(std::move(path), "mid");
  return request;
}

// Walking `notes` rather than `selection` gives note order whatever the order of selecting. A
// selected note without a stored edit still adds an entry, holding the defaults.
std::optional<std::vector<CopiedNoteSettings>> copy_note_settings(
    const Clip& clip, std::span<const NoteDisplay> notes, std::span<const NoteId> selection) {
  std::vector<CopiedNoteSettings> entries;
  for (const NoteDisplay& note : notes) {
    if (std::find(selection.begin(), selection.end(), note.id) == selection.end()) continue;
    CopiedNoteSettings entry;
    const auto edit = std::find_if(clip.note_edits.begin(), clip.note_edits.end(),
                                   [&](const pitch::NoteEdit& e) { return e.id.value == note.id; });
    if (edit != clip.note_edits.end()) {
      entry.manual_cents = edit->manual_cents;
      entry.gain_db = edit->gain_db;
      entry.vibrato_preserve = edit->parameters.vibrato_preserve;
      entry.drift = edit->parameters.drift;
      entry.fine_cents = edit->parameters.fine_cents;
      // Stored curve points sit at absolute frames; here they become positions relative to the
      // note, so that `paste_note_settings` can scale them to a note of another length.
      std::vector<DrawnCurvePoint> points;
      for (const pitch::DrawnPoint& p : edit->curve) points.push_back({p.position, p.offset_cents});
      for (const auto& [x, cents] : curve_positions(
               points, note.start_frame, curve_divisor(note.start_frame, note.end_frame))) {
        entry.curve.push_back({x, cents});
      }
    }
    // Formant overrides are stored apart from the note edits. The entry's formant stays empty when
    // there is none, and pasting such an entry removes the target's override.
    const auto formant =
        std::find_if(clip.note_formants.begin(), clip.note_formants.end(),
                     [&](const NoteFormant& f) { return f.note.value == note.id; });
    if (formant != clip.note_formants.end()) entry.formant = formant->settings.shift_semitones;
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

std::string note_settings_clipboard_text(std::size_t count) {
  return "ludmark:notes:" + std::to_string(count);
}

EditorRequest resegment_request(std::span<const NoteDisplay> notes, std::span<const NoteId> ids,
                                std::uint8_t detector) {
  EditorRequest request;
  bool found = false;
  for (const NoteDisplay& note : notes) {
    if (std::find(ids.begin(), ids.end(), note.id) == ids.end()) continue;
    // The first match sets the range and later ones widen it, so the request's initial values
    // never enter the min or max. Notes at 100..200 and 400..500 give 100..500, gap included.
    request.start = found ? std::min(request.start, note.start_frame) : note.start_frame;
    request.end = found ? std::max(request.end, note.end_frame) : note.end_frame;
    found = true;
  }
  if (found) {
    request.code = RequestCode::ResplitNotes;
  } else {
    request.code = RequestCode::RedetectPitch;
    request.flag = detector == 1;  // the YIN choice
  }
  return request;
}

}  // namespace ludmark::editor
