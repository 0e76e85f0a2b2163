#pragma once
// A small window of real widgets (Latin and Chinese labels, a button, a text field, a
// check box and a dashed line) that the demo program, the window test and the frame
// benchmark draw.
//
// [ui thread]

#include <string>

#include "ui/ui.h"

namespace ui::gl {

struct DemoState {
  std::string field_text = "Edit me";
  int clicks = 0;
  bool loop = true;
};

// Where the demo's widgets landed in the pass (points).
struct DemoLayout {
  Rect latin_label = Rect::nothing();
  Rect chinese_label = Rect::nothing();
  Rect button = Rect::nothing();
  Rect field = Rect::nothing();
  Rect checkbox = Rect::nothing();
  Rect dashed_line = Rect::nothing();  // the line runs along its middle
};

// The dashed line's pattern, points.
inline constexpr float kDemoDash = 10.0f;
inline constexpr float kDemoGap = 5.0f;

inline constexpr const char* kDemoLatinLabel = "Latin label: Straße, café, Привет";
inline constexpr const char* kDemoChineseLabel = "中文标签：你好，世界";

DemoLayout demo_ui(Ui& root, DemoState& state);

}  // namespace ui::gl
