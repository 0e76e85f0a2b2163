/*
 * Draws the settings sheet while its open flag is set and turns each choice into a pending
 * command. Appearance, accent and language live in the view state, so a pick is written there at
 * once and also posted. The render engine and the detector are only posted; their current values
 * come from the caller and the snapshot, so their highlight moves when those inputs change. The
 * flag is cleared after drawing, once the sheet reports that it is closing.
 */
#include "views/workspace/settings_modal.h"

#include <array>
#include <string>

#include "ostrel/components/button.h"
#include "ostrel/components/select.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/heading.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor {

// Returns the value of the pressed option, or nothing when no button was clicked this pass.
// Pressing the option that is already current also returns it, so callers post the same value
// again.
std::optional<std::uint8_t> choice_row(ui::Ui& ui, std::span<const ChoiceOption> options,
                                       std::optional<std::uint8_t> current) {
  std::optional<std::uint8_t> chosen;
  ui.horizontal_wrapped([&](ui::Ui& row) {
    for (const ChoiceOption& option : options) {
      // An empty current value compares unequal to every option, so the row then shows no
      // selection.
      const bool selected = current == option.value;
      ostrel::Button button = selected ? ostrel::Button::primary(std::string(option.label))
                                       : ostrel::Button::secondary(std::string(option.label));
      button.selected(selected);  // also tells a screen reader which one is current
      if (button.show(row).clicked()) chosen = option.value;
    }
  });
  return chosen;
}

void settings_modal(ui::Ui& ui, WorkspaceViewState& view, const EditorSnapshot& snapshot,
                    std::uint8_t render_engine, PendingCommands& commands) {
  if (!view.open.settings) return;
  // Copied once for the pass: after a language pick below, the remaining rows keep the old
  // language and the whole sheet changes on the next pass.
  const Language language = view.language;
  const auto text = [&](std::string_view key) { return editor_text(language, key); };
  ostrel::SheetSpec spec(ui::Id::from("ludmark-settings-modal"));
  spec.header = ostrel::DialogHeader{};
  spec.header->title = std::string(text("dialog.settings_title"));
  spec.header->close_label = std::string(text("action.close"));
  spec.close_label = std::string(text("action.close"));
  spec.width = 440.0f;
  const ostrel::SheetOutcome outcome =
      ostrel::show_sheet(ui.ctx(), spec, [&](ui::Ui& body, const ostrel::DialogMotion&) {
        body.style_mut().spacing.item_spacing.y = 10.0f;
        const std::array<ChoiceOption, 3> themes{
            {{0, text("theme.system")}, {1, text("theme.light")}, {2, text("theme.dark")}}};
        ostrel::SectionHeading(text("menu.appearance")).show(body);
        if (const auto v = choice_row(body, themes, static_cast<std::uint8_t>(view.appearance))) {
          // The option values double as the enum's numeric values and as the command's byte, so
          // the table above and ThemeMode must stay in step; choosing dark stores and posts 2. The
          // accent row depends on its enum in the same way.
          view.appearance = static_cast<ThemeMode>(*v);
          commands.push_back(EditorCommand{command::SetAppearance{*v}});
        }
        const std::array<ChoiceOption, 4> accents{{{0, text("theme.accent_blue")},
                                                   {1, text("theme.accent_teal")},
                                                   {2, text("theme.accent_orange")},
                                                   {3, text("theme.accent_graphite")}}};
        ostrel::SectionHeading(text("theme.accent")).show(body);
        if (const auto v = choice_row(body, accents, static_cast<std::uint8_t>(view.accent))) {
          view.accent = static_cast<Accent>(*v);
          commands.push_back(EditorCommand{command::SetAccent{*v}});
        }
        ostrel::SectionHeading(text("menu.language")).show(body);
        std::array<ostrel::SelectOption, Language::kCount> languages;
        // The list position is the language's byte, which lets the picked index go straight into
        // from_byte and the command. The dereference relies on each byte below kCount naming a
        // language.
        for (std::uint8_t i = 0; i < Language::kCount; ++i)
          languages[i].label = std::string(Language::from_byte(i)->name());
        std::size_t index = view.language.index();
        ostrel::Select("pitch-settings-lang").min_width(240.0f).show_index(body, index, languages);
        // Compares indexes instead of asking whether the list changed, so picking the current
        // language again posts nothing, unlike the button rows.
        if (index != view.language.index()) {
          view.language = *Language::from_byte(static_cast<std::uint8_t>(index));
          commands.push_back(EditorCommand{command::SetLanguage{static_cast<std::uint8_t>(index)}});
        }
        const std::array<ChoiceOption, 2> engines{
            {{0, text("fx.engine_natural")}, {1, text("fx.engine_classic")}}};
        ostrel::SectionHeading(text("fx.track_engine")).show(body);
        // Nothing is stored locally, so the buttons keep showing the passed engine until the
        // caller hands in a new one.
        if (const auto v = choice_row(body, engines, render_engine))
          commands.push_back(EditorCommand{command::SetRenderEngine{*v}});
        // The choice appears only when the snapshot offers a detector; otherwise no detector
        // command can come from this sheet.
        if (snapshot.detector_offered) {
          constexpr std::array<ChoiceOption, 2> kDetectors{
              {{0, "SwiftF0 (ONNX)"}, {1, "Vocal YIN"}}};
          ostrel::SectionHeading(text("fx.detector")).show(body);
          if (const auto v = choice_row(body, kDetectors, snapshot.detector))
            commands.push_back(EditorCommand{command::SetDetector{*v}});
        } else {
          // Without the runtime only Vocal YIN can analyse; the place of the
          // choice says so instead of staying silent about the fallback.
          const std::string_view tip = text("fx.onnx_missing_tip");
          const ui::Response shown =
              ostrel::text_block(body, tip, ui::FontId{12.0f, "proportional"},
                                 ostrel::Theme::for_ui(body).text_muted, body.available_size().x);
          // Describes the text block as a label with the tip as its content, for readers of widget
          // information such as assistive tools.
          shown.widget_info([&] {
            ui::WidgetInfo info;
            info.kind = ui::Role::label;
            info.label = std::string(tip);
            return info;
          });
        }
      });
  // Runs after the body, so a choice made in the closing pass has already been posted.
  if (outcome.closing()) view.open.settings = false;
}

}  // namespace ludmark::editor
