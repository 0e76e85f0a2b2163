#pragma once
// The toolbar's practice group: the speed and pitch chips. A chip shows the session's
// value, changes it by a vertical drag (one host gesture per drag), resets it on a
// double-click and opens its popover on a single click. In the plug-in the group ends
// with the host controls.
//
// [ui thread]

#include <string>

#include "base/language.h"
#include "state/editor/app_command.h"

namespace ui {
class Ui;
}
namespace tamblin {
struct PracticeSession;
}

namespace tamblin::views {

// What the chips read each pass.
struct PracticeView {
  const PracticeSession& session;
  base::Language language;
  bool plugin = false;
};

// The chips' texts: the speed as "1.00×" in the language's number style, the pitch
// limited to -12..12 and rounded, as "+3 st", "0 st", "-5 st".
std::string speed_chip_text(base::Language language, double speed);
std::string pitch_chip_text(base::Language language, float pitch);

void show_speed_control(ui::Ui& ui, const PracticeView& view, editor::CommandList& commands);
void show_pitch_control(ui::Ui& ui, const PracticeView& view, editor::CommandList& commands);

// `compact`: the toolbar's compact flag; `compact_host`: the toolbar is so narrow that
// the host controls show icons only.
void show_practice_group(ui::Ui& ui, const PracticeView& view, bool compact, bool compact_host,
                         editor::CommandList& commands);

}  // namespace tamblin::views
