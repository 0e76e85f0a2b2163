#pragma once
// The bars' views in the studio kit's frame runner: queries of a frame's accessibility
// tree by label, and the commands a frame pushed.

#include <string_view>
#include <variant>
#include <vector>

#include "state/editor/edits.h"
#include "support/studio_frame.h"
#include "ui/accessibility.h"

namespace grumbolt::testing {

inline const ui::AccessNode* node_labelled(const ui::FrameOutput& out, std::string_view label) {
  if (!out.accessibility) return nullptr;
  for (const ui::AccessNode& n : out.accessibility->nodes)
    if (n.label && *n.label == label) return &n;
  return nullptr;
}

// The variant index of a command type, to compare pushed commands without their values.
template <class T>
inline std::size_t kind() {
  return EditorCommand(T{}).index();
}

inline std::vector<std::size_t> kinds(const std::vector<EditorCommand>& commands) {
  std::vector<std::size_t> out;
  for (const EditorCommand& c : commands) out.push_back(c.index());
  return out;
}

}  // namespace grumbolt::testing
