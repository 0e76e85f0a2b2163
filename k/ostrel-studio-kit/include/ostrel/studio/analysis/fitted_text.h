#pragma once
// Short texts (captions, values, names) fitted into boxes fixed by the layout, in the
// ten interface languages and the display typefaces: which family can show a text,
// shrinking and wrapping to fit, a width-limited label, and the plate view's nameplate.
//
// Family names: the display families (display_fonts.h), "mono" for the toolkit's
// monospace family and "ui" for the kit's heading font.
//
// [ui thread]

#include <string>
#include <string_view>

#include "ostrel/primitives/text.h"
#include "ui/context.h"
#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/text.h"
#include "ui/ui.h"

namespace ostrel::studio {

// The characters each Chinese display face holds, a space first. A text can be set in
// the face only when every one of its characters occurs in the list.
inline constexpr std::string_view kBrushGlyphs =
    " 人光共励包压合和响唱器声头子学峰感扬拟振旋校模正比气波混滤激电相真移空管箱络缩谐转间音颤高";
inline constexpr std::string_view kStampGlyphs =
    " 专业人位体保值八关冲分制前动助動化原台合听吸呼响器噪在均声实實專峰幅应度待應手护播放效整析果業"
    "正测混測版电相等箱級级综聲聽脉衝衡試護试載载过過閘關门限電音響驅驱體";
inline constexpr std::string_view kEngravedGlyphs =
    " 人体值像光八共制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声子学學室展峰幅度延录微态感"
    "態房扩抑拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱級絡縮级络缩耳聲衡調諧调踏"
    "軌轉轨迟遲錄間閘门间限雙電音響頭頻類顫频颤驅驱體高齒齿";
inline constexpr std::string_view kBlockGlyphs =
    " 人体保值像光八共冲制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声头奏子学學室展峰幅应度"
    "延录微态感態應房扩扬抑护拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱節級絡縮级"
    "络缩耳聲脈脉节衝衡調諧護调谐踏軌載轉轨转载过迟過遲錄間閘门间降限雙電音響頭頻類顫频颤驅驱體高齒齿";

// Every character of the text occurs in the list (true for an empty text). A malformed
// UTF-8 sequence is never found.
bool text_uses_only(std::string_view text, std::string_view glyph_list);

// The font a text is set in when `family` at `size` is asked for: Latin text keeps
// the family ("mono" becomes the toolkit's monospace family); other text moves to a
// Chinese display face whose glyph list holds it, at that face's own size, and text no
// list holds goes to "ui". "ui", and a family the fonts do not hold, give the heading
// font at no more than 18 points (14 compact).
ui::FontId font_for_text(const ui::Ui& ui, std::string_view family, std::string_view text,
                         float size, bool compact);

// The text centred in the box on one line, shrunk in half-point steps (not below 6
// points) when too large, or wrapped small when that fits a long text better; clipped
// to the box grown by 0.75 points. Nothing for a box under 2 x 3 points or an empty text.
void fit_text_in_rect(const ui::Painter& painter, ui::Rect box, std::string_view text,
                      const ui::FontId& font, ui::Color32 colour);

// A label for a fixed width (laid out in white; the colour is chosen when painting):
// one line when it fits; otherwise, when wrapping is allowed, two rows with "…" for
// the rest, shrinking (in half points, not below 9) when even its longest word is too
// wide, and elided when nothing else fits.
LaidOutText layout_fitted_label(ui::Context& fonts, std::string_view text, const ui::FontId& font,
                                float max_width, bool allow_wrap);

// What the plate view tells the nameplate.
struct NameplateStyle {
  std::string family;  // a family name as font_for_text takes it
  ui::Color32 text_colour;
};

// The plate view's name, fitted into the rectangle less a side margin (3 points
// compact, else 6) and 1 point at top and bottom, from a base size by family.
void paint_nameplate(ui::Ui& ui, const NameplateStyle& style, ui::Rect rect, std::string_view text,
                     bool compact);

}  // namespace ostrel::studio
