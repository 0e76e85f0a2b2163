#pragma once
// Two small control groups of the score pane: the score options at the right end of
// the chord strip (zoom, live keyboard strip, chord symbols on the staff) and the
// closing buttons of the note inspector (close, delete, audition). They change only
// the flags they are handed, or push actions.
//
// [ui thread]

#include <cstdint>

#include "ostrel/i18n/catalog.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}

namespace dovrel {

// Drawn into the caller's (right-to-left) layout with a 4-point gap: the zoom steps
// and percentage (a click on it resets the zoom), "Keyboard" (enabled only while the
// strip is available, selected when available and shown) and "Score chords"; a click
// on either inverts its flag.
void show_score_header(ui::Ui& ui, bool& chords_shown, bool& keyboard_shown, std::uint16_t& zoom,
                       const ostrel::Catalog& catalog, bool keyboard_available);

// Close (clears the selection), Delete (the note) and Audition (its pitch and velocity).
void show_note_actions(ui::Ui& ui, const ostrel::Catalog& catalog, std::uint64_t note_id,
                       std::uint8_t pitch, std::uint8_t velocity, ActionList& actions);

}  // namespace dovrel
