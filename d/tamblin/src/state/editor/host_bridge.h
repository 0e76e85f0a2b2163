#pragma once
// The editor's per-frame synchronisation with an embedding host's appearance and
// language (the kit's host bridge values): the language is established once and
// then follows the host (which then locks it), the appearance is applied once and
// then follows every change of the host's dark flag. Without a host both keep the
// user's own choices. Called before anything is drawn, language first.
//
// [ui thread]

#include "state/editor/preferences.h"

namespace ui {
class Context;
}

namespace tamblin::editor {

void sync_host_language(EditorPreferences& preferences, ui::Context& ctx);

// Hands a chosen language to the kit only when it differs from the kit's current one
// (none counts as English): a repeated choice stores nothing and asks for no repaint.
// True when it was handed over.
bool hand_language_to_kit(ui::Context& ctx, base::Language language);
void sync_host_appearance(EditorPreferences& preferences, ui::Context& ctx);

}  // namespace tamblin::editor
