// What a user sees: a dial, a fader and (where the parameter has one) a glyph tile of
// every one of the 40 parameters, each cell captioned with the parameter's name and
// value text, rasterized on the CPU and read back as pixels; and the two compiled-in
// pictures decoded through the kit's atlas.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fx/mixbus/patch.h"
#include "nattle/components/copy.h"
#include "nattle/model/param_text.h"
#include "nattle/views/artwork.h"
#include "nattle/views/control_painter.h"
#include "recorded_glyph.h"
#include "support/frame_pixels.h"
#include "support/studio_frame.h"

namespace nattle::views {
namespace {

namespace mb = fx::mixbus;
using ostrel::studio::testing::StudioFrame;

constexpr int kColumns = 5;
constexpr float kCellWidth = 240.0f;
constexpr float kCellHeight = 110.0f;

ui::Rect cell_of(unsigned id) {
  const float x = static_cast<float>(id % kColumns) * kCellWidth;
  const float y = static_cast<float>(id / kColumns) * kCellHeight;
  return {{x, y}, {x + kCellWidth, y + kCellHeight}};
}

ControlDescriptor descriptor_of(unsigned id, std::uint8_t style) {
  const mb::ParamInfo info = mb::param_info(id);
  ControlDescriptor d;
  d.text = std::string(info.name);
  d.section = info.section;
  d.section_colour = kWellPalette[7 + static_cast<unsigned>(info.section) % 5];
  d.skin = {ui::Color32::from_rgb(0xB2, 0xB3, 0xC1), d.section_colour,
            ui::Color32::from_rgb(0xF3, 0xF2, 0xEE), style};
  d.style = style;
  d.arc_on = true;
  d.level = {d.section_colour, 7.0f, id};
  return d;
}

TEST(NattleControlGallery, EveryParameterShowsItsControlsNameAndValue) {
  StudioFrame f{{kColumns * kCellWidth, 8 * kCellHeight}};
  const mb::Patch patch = mb::Patch::default_patch();
  const ostrel::Catalog catalog = components::nattle_catalog(components::Language::English);
  EditorPalette palette = kWellPalette;
  std::vector<std::string> values;
  f.step([&](ui::Ui& ui) {
    const ui::Painter& painter = ui.painter();
    for (unsigned id = 0; id < mb::kParamCount; ++id) {
      const ui::Rect cell = cell_of(id);
      const float value = id < mb::kPatchParams ? patch.param(id) : 0.0f;
      // The A/B blend belongs to the program: the engine's own text.
      values.push_back(id < mb::kPatchParams ? components::format_param_value(catalog, id, value)
                                             : format_value_text(id, value));
      ControlState state;
      state.value = mb::param_info(id).to_normalized(value);
      state.value_text = values.back();
      state.box = {cell.min + ui::Vec2{4, 4}, cell.min + ui::Vec2{84, 94}};
      // The Contour row's level-ring dials; elsewhere the nine knob looks in turn.
      const bool ring = mb::param_info(id).section == mb::MixSection::Contour && id < 32;
      const auto dial_style = static_cast<std::uint8_t>(ring ? kLevelRingStyle : id % 9);
      paint_control(descriptor_of(id, dial_style), painter, state, palette, nullptr);
      state.box = {cell.min + ui::Vec2{88, 4}, cell.min + ui::Vec2{124, 94}};
      paint_control(descriptor_of(id, kFaderStyle), painter, state, palette, nullptr);
      state.box = {cell.min + ui::Vec2{128, 4}, cell.min + ui::Vec2{236, 80}};
      paint_control(
          descriptor_of(id, kGlyphTileStyle), painter, state, palette,
          id < mb::kPatchParams ? parameter_face(ui.ctx(), id, patch, 48000.0f) : nullptr);
      // The cell's captions, as the dial cell lays them out under its control.
      painter.text({cell.min.x + 182, cell.max.y - 26}, {ui::Align::center, ui::Align::min},
                   mb::param_info(id).name, ui::FontId{11.0f, "proportional"}, palette[4]);
      painter.text({cell.min.x + 182, cell.max.y - 13}, {ui::Align::center, ui::Align::min},
                   values.back(), ui::FontId{10.0f, "proportional"}, palette[5]);
    }
  });
  const std::vector<std::string> strings = f.strings();
  for (unsigned id = 0; id < mb::kParamCount; ++id) {
    EXPECT_NE(std::find(strings.begin(), strings.end(), std::string(mb::param_info(id).name)),
              strings.end())
        << id;
    EXPECT_NE(std::find(strings.begin(), strings.end(), values[id]), strings.end()) << id;
  }

  const ostrel::testing::FramePixels px = f.probe(ui::Color32::black());
  std::set<std::uint32_t> colours;
  for (unsigned id = 0; id < mb::kParamCount; ++id) {
    // Every control box lights pixels of its own.
    const ui::Rect cell = cell_of(id);
    std::size_t lit = 0;
    for (float y = cell.min.y + 4; y < cell.min.y + 94; ++y)
      for (float x = cell.min.x + 4; x < cell.min.x + 124; ++x) {
        const auto p = px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        if (p[0] + p[1] + p[2] > 60) ++lit;
        colours.insert(p[0] | p[1] << 8 | p[2] << 16);
      }
    EXPECT_GT(lit, 150u) << id;
  }
  EXPECT_GT(colours.size(), 100u);
  ostrel::testing::write_frame_png(px, "nattle_control_gallery.png");
}

TEST(NattleArtwork, PicturesDecodeWholeAndCropByAspect) {
  for (const ostrel::IconAtlas* atlas : {&ink_atlas(), &orbit_atlas()}) {
    const auto& print = atlas->print();
    ASSERT_TRUE(print.has_value()) << atlas->name();
    EXPECT_EQ(print->size()[0], 1254u);
    EXPECT_EQ(print->size()[1], 1254u);
  }
  // Wide rectangles see more of the orbit, up to nearly all of it.
  struct Case {
    float width, height, right_px;
  };
  const Case cases[] = {{100, 100, 969}, {400, 100, 1250}, {330, 100, 1093}};
  for (const Case& c : cases) {
    const ui::Rect uv = orbit_crop(c.width, c.height);
    EXPECT_NEAR(uv.max.x * 1254.0f, c.right_px, 1e-2f) << c.width;
    EXPECT_NEAR(uv.min.y * 1254.0f, 14.84f, 1e-3f);
    EXPECT_NEAR(uv.max.y * 1254.0f, 1239.16f, 1e-2f);
  }
  // An ink band is one textured quad over the rectangle, tinted white at the opacity.
  const auto band = testing::record([&](const ui::Painter& p) {
    draw_ink_band(p, {{10, 20}, {410, 70}}, 3, 0.5f);
    draw_ink_band(p, {{10, 20}, {410, 70}}, kInkBandCount, 0.5f);  // no such band
    draw_ink_band(p, {{900, 20}, {1000, 70}}, 0, 0.5f);            // outside the clip
  });
  ASSERT_EQ(band.meshes.size(), 1u);
  const ui::Mesh& quad = *band.meshes[0].mesh;
  ASSERT_EQ(quad.vertices.size(), 4u);
  EXPECT_NE(quad.texture_id, ui::kDefaultTexture);
  EXPECT_EQ(quad.vertices[0].color, ui::Color32::white().multiply(0.5f));
  EXPECT_FLOAT_EQ(quad.vertices[0].uv.y, 3.0f / 8.0f);
  EXPECT_FLOAT_EQ(quad.vertices[2].uv.y, 4.0f / 8.0f);

  ui::Context ctx;
  const ui::Rect clip{{0, 0}, {500, 500}};
  EXPECT_FALSE(orbit_image(ctx, clip, {{10, 10}, {10, 80}}).has_value());
  EXPECT_FALSE(orbit_image(ctx, clip, {{600, 10}, {700, 80}}).has_value());
}

}  // namespace
}  // namespace nattle::views
