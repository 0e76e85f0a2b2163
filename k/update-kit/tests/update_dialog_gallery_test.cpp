// The Software Update dialog in each of its ten statuses, rendered through the software
// rasterizer with the kit's real fonts in the light and the dark theme, written in the
// picture folder to look at: "update-dialog-light.png" and "update-dialog-dark.png" (one
// English cell per status, in status order, left to right and top to bottom, then the
// longest texts: French Idle and German Downloaded).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "update/update_dialog_view.h"

namespace update {
namespace {

using ostrel::testing::FramePixels;

// At this scale a cell is 470 * 1.5 = 705 by 400 * 1.5 = 600 pixels. Both products are whole, so
// the casts to integer pixel sizes below cut nothing off.
constexpr float kScale = 1.5f;
constexpr ui::Vec2 kScreen{470.0f, 400.0f};
constexpr std::uint32_t kColumns = 2;

// Draws one status in a harness of its own, so no language, theme or texture carries over from one
// cell to the next. Four frames are stepped and the shapes of the last are rasterized.
FramePixels render_status(bool dark, const UpdateStatus& status, base::Language language) {
  ui::Harness h(kScreen);
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  h.set_pixels_per_point(kScale);
  ostrel::ThemeSettings settings;
  settings.mode = dark ? ostrel::ThemeMode::Dark : ostrel::ThemeMode::Light;
  settings.reduced_motion = true;
  ostrel::store_language(h.ctx(), language);
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  for (int frame = 0; frame < 4; ++frame) {
    ostrel::Theme::from_settings(h.ctx(), settings).install(h.ctx(), false);
    out = h.step([&](ui::Ui& ui) {
      ui.painter().rect_filled(ui.max_rect(), {}, ostrel::Theme::for_ui(ui).background);
      update_dialog_view(ui.ctx(), ui::Id::from("orvath.website.update"), "0.2.4", true, status,
                         update_texts(ui.ctx()));
    });
    // `out` is overwritten by each step, but a texture uploaded in an early frame is still used by
    // the last one. The uploads are therefore gathered in frame order, so that later changes land
    // on top of earlier ones.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  // The last frame's own uploads are already at the end of `textures`, so replacing the list loses
  // nothing.
  out.textures.set = textures;
  return ostrel::testing::render_frame_pixels(
      out, static_cast<std::uint32_t>(kScreen.x * kScale),
      static_cast<std::uint32_t>(kScreen.y * kScale),
      ostrel::Theme::from_settings(h.ctx(), settings).background);
}

TEST(UpdateDialogGallery, EveryStatusRendersInBothThemes) {
  Download d;
  d.version = "1.4.0";
  d.size = 45'678'901;
  const std::pair<UpdateStatus, base::Language> cells_of[] = {
      {Idle{}, base::Language::English},
      {Checking{}, base::Language::English},
      {UpToDate{}, base::Language::English},
      {Available{d}, base::Language::English},
      {Downloading{12'300'000, 45'678'901}, base::Language::English},
      {Downloaded{d, "/home/user/.cache/orvath/Tamblin-1.4.0.exe",
                  "No file manager could show /home/user/.cache/orvath/Tamblin-1.4.0.exe."},
       base::Language::English},
      {Preparing{}, base::Language::English},
      {Ready{}, base::Language::English},
      {Failed{"request to https://updates.example/api/products/tamblin failed: Could not "
              "resolve host"},
       base::Language::English},
      {Incomplete{}, base::Language::English},
      {Idle{}, base::Language::French},
      {Downloaded{d, "/cache/Tamblin-1.4.0.exe", {}}, base::Language::German},
  };
  for (const bool dark : {false, true}) {
    std::vector<FramePixels> cells;
    for (const auto& [status, language] : cells_of) {
      cells.push_back(render_status(dark, status, language));
      const FramePixels& cell = cells.back();
      // Counts the pixels that differ from the top left one. A blank cell gives 0 and fails; a
      // cell of 705 * 600 = 423'000 pixels needs more than 42'300. The check does not stop the
      // test, so the picture is still written to look at.
      const auto differing = std::count_if(cell.pixels.begin(), cell.pixels.end(),
                                           [&](const auto& p) { return p != cell.pixels.front(); });
      EXPECT_GT(differing, static_cast<std::ptrdiff_t>(cell.pixels.size() / 10)) << status.index();
    }
    // The size of the first cell stands for all of them, which holds because every cell is
    // rendered with the same screen and scale.
    const std::uint32_t w = cells[0].width, hgt = cells[0].height;
    // Rounded up, so an odd last cell still gets a row: 12 cells make 6 rows, 13 would make 7.
    const auto rows = static_cast<std::uint32_t>((cells.size() + kColumns - 1) / kColumns);
    FramePixels sheet{w * kColumns, hgt * rows, {}};
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, {0, 0, 0, 255});
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Cell 3, for example, goes to column 1 and row 1, at x 705 and y 600.
      const std::uint32_t x0 = static_cast<std::uint32_t>(i % kColumns) * w;
      const std::uint32_t y0 = static_cast<std::uint32_t>(i / kColumns) * hgt;
      // Copied line by line, because a line of the sheet is `kColumns` cells wide while a line of
      // the cell is only `w` pixels.
      for (std::uint32_t y = 0; y < hgt; ++y)
        std::copy_n(cells[i].pixels.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                    sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y0 + y) * sheet.width + x0);
    }
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        sheet, dark ? "update-dialog-dark.png" : "update-dialog-light.png"));
  }
}

}  // namespace
}  // namespace update
