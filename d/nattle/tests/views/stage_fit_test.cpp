// Every stage's row of controls fits its pane: at the editor's default size (1080 x 680,
// presets shown) and its smallest (900 x 600), in each of the ten languages, no text, box
// or icon of the controls pane is cut by the clip of the cell or panel it is drawn in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "editor_fixture.h"
#include "nattle/components/copy.h"
#include "ostrel/i18n/window.h"
#include "support/frame_pixels.h"
#include "support/studio_frame.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "views/frame/editor_app.h"
#include "views/frame/editor_frame.h"
#include "views/preferences/settings_sheet.h"

namespace nattle::views {
namespace {

// Points a shape may reach past its clip (anti-aliasing feather, rounding).
constexpr float kSlack = 1.0f;
// Points from a stage tab's text to the pane's edge, at the most.
constexpr float kTabInset = 40.0f;

struct Cut {
  std::string what;
  ui::Rect rect, clip;
};

// The shape's extent where it can be told: texts by their galley, boxes by their rect.
std::optional<std::pair<std::string, ui::Rect>> extent(const ui::Shape& shape) {
  if (const auto* t = std::get_if<ui::TextShape>(&shape)) {
    if (!t->galley || t->galley->text.empty()) return std::nullopt;
    return std::pair{"text \"" + t->galley->text + "\"",
                     ui::Rect::from_min_size(t->pos, t->galley->size)};
  }
  if (const auto* r = std::get_if<ui::RectShape>(&shape)) return std::pair{"box", r->rect};
  return std::nullopt;
}

bool inside(ui::Rect r, ui::Rect clip) {
  return r.min.x >= clip.min.x - kSlack && r.max.x <= clip.max.x + kSlack &&
         r.min.y >= clip.min.y - kSlack && r.max.y <= clip.max.y + kSlack;
}

// The shapes drawn in the controls pane that their clip cuts.
std::vector<Cut> cut_shapes(const std::vector<ui::ClippedShape>& shapes, ui::Rect pane) {
  std::vector<Cut> cuts;
  for (const ui::ClippedShape& c : shapes) {
    if (!inside(c.clip_rect, pane)) continue;
    const auto e = extent(c.shape);
    if (!e || e->second.width() <= 0.0f || !e->second.intersects(c.clip_rect)) continue;
    if (!inside(e->second, c.clip_rect)) cuts.push_back({e->first, e->second, c.clip_rect});
  }
  return cuts;
}

TEST(StageFit, EveryStageRowFitsAtTheDefaultAndSmallestSizesInEveryLanguage) {
  const ui::Vec2 sizes[] = {{1080.0f, 680.0f}, {900.0f, 600.0f}};
  const ViewTable views = editor_view_table();
  for (const ui::Vec2 size : sizes) {
    for (const ostrel::Language language : kLanguageOrder) {
      ostrel::studio::testing::StudioFrame f{size, true, language};
      testing::EditorFixture state;
      std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
      ostrel::store_language(f.h.ctx(), language);
      for (std::uint8_t stage = 0; stage <= UiFlags::kOverview; ++stage) {
        state.state.flags.open_stage = stage;
        const ViewModel model = build_view_model(state.state, language);
        for (int i = 0; i < 3; ++i) {
          const ui::FrameOutput& out =
              f.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, state.state); });
          textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
        }
        // The controls pane: under the stage tabs' row, from the first tab's left to the
        // last tab's right.
        const auto texts = f.texts();
        const auto first = std::ranges::find(
            texts, std::string(components::nattle_text(language, "stage.overview")),
            &ostrel::studio::testing::PaintedText::text);
        ASSERT_NE(first, texts.end()) << language.code() << ": no stage tabs";
        ui::Rect pane{{first->pos.x - kTabInset, first->pos.y + first->size.y}, {0.0f, size.y}};
        for (const auto& t : texts)
          if (std::abs(t.pos.y - first->pos.y) < 2.0f)
            pane.max.x = std::max(pane.max.x, t.pos.x + t.size.x + kTabInset);
        const std::vector<Cut> cuts = cut_shapes(f.shapes(), pane);
        EXPECT_TRUE(cuts.empty()) << size.x << "x" << size.y << " " << language.code() << " stage "
                                  << int(stage) << ": " << cuts.size() << " cut, the first "
                                  << cuts.front().what << " [" << cuts.front().rect.min.x << ", "
                                  << cuts.front().rect.max.x << "] in [" << cuts.front().clip.min.x
                                  << ", " << cuts.front().clip.max.x << "]";
        if ((stage == 2 || stage == 5) &&
            (language == ostrel::Language::English || language == ostrel::Language::Spanish)) {
          // Rendered with every texture the frames sent, so the glyphs of earlier ones show.
          ui::FrameOutput last = f.h.output();
          last.textures.set = textures;
          ostrel::testing::write_frame_png(
              ostrel::testing::render_frame_pixels(last, std::uint32_t(size.x),
                                                   std::uint32_t(size.y), f.theme().background),
              "nattle_stage_fit_" + std::to_string(int(size.x)) + "_" +
                  std::string(language.code()) + "_" + std::to_string(stage) + ".png");
        }
      }
    }
  }
}

}  // namespace
}  // namespace nattle::views
