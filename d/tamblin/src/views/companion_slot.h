#pragma once
// The companion slot under a stem strip of the standalone program's mixer: a small
// button naming the stem's companion plug-in, telling whether it is loaded, active
// or bypassed, opening it with a click and offering re-sync, bypass and unload on a
// secondary click.
//
// [ui thread] companion_slot_face is pure.

#include <cstdint>
#include <string>

#include "base/language.h"
#include "ostrel/primitives/icon.h"
#include "state/editor/app_command.h"
#include "state/editor/companion_slots.h"

namespace ui {
class Ui;
}
namespace tamblin {
struct PracticeSession;
}

namespace tamblin::views {

enum class SlotTone : std::uint8_t { Weak, Success, Warning };

// What the slot's button shows.
struct CompanionSlotFace {
  std::string label;  // the companion's short name
  std::string tooltip;
  ostrel::Icon icon = ostrel::Icon::None;
  SlotTone tone = SlotTone::Weak;
  bool enabled = false;  // the stem's separated file exists
  bool loaded = false;
  bool bypassed = false;
};

// `available`: the session has this stem's separated file.
CompanionSlotFace companion_slot_face(const editor::CompanionSlot& slot, bool available,
                                      base::Language language);

// Draws the slot of `stem` into the ui the strip opened for it; a click opens the
// companion, the menu of a loaded one re-syncs, bypasses or unloads it.
void show_companion_slot(ui::Ui& ui, std::uint8_t stem, const editor::CompanionSlot& slot,
                         const PracticeSession& session, base::Language language,
                         editor::CommandList& commands);

}  // namespace tamblin::views
