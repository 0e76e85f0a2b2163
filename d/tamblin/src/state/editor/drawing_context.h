#pragma once
// The one set-up of a toolkit context the stem player draws with: the text engine, the
// kit's fonts and the theme. The standalone window, the plug-in's X11 child window and
// its frame-surface editor all call it on the context they create, before the first
// frame, so no drawing path can be left without a text engine (a context without one
// lays out every label as empty). The kit's CJK face is looked for from the folder of
// the module this code is linked into (the program, or the plug-in bundle's
// Contents/x86_64-linux), never the host's working folder.

#include <cstdint>

namespace ui {
class Context;
}

namespace tamblin::editor {

// The appearance word a context starts with before the preferences are applied:
// System appearance, teal accent.
std::uint32_t initial_appearance_word();

// Installs a text engine unless the context has one, then the kit's fonts and the theme
// of `appearance_word` (editor/preferences.h). [ui thread]
void prepare_drawing_context(ui::Context& ctx, std::uint32_t appearance_word);

}  // namespace tamblin::editor
