/*
 * Draws the settings dialog as three sections of cards and turns each change into a command. The
 * model is read-only here: controls work on local copies, and a command is pushed only when the
 * copy differs from what the model held. Open and closed state is the exception, as it is written
 * to the workspace at once and also sent as a command. The dialog calls the sections in order,
 * each section builds a heading and a card, and CardRows puts the separators between the rows.
 */
#include "views/shell/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "i18n/catalog.h"
#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/components/color_swatch.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/modal.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/components/select.h"
#include "ostrel/components/settings_row.h"
#include "ostrel/components/toggle.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/heading.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "state/editor/preferences.h"
#include "ui/containers.h"
#include "ui/ui.h"
#include "views/dialogs.h"
#include "views/menus.h"
#include "views/panel_contents.h"
#include "views/settings_cells.h"
#include "views/status_line.h"

namespace tamblin::views {
namespace {

namespace command = editor::command;
using ostrel::Icon;

constexpr float kSectionGap = 8.0f;
// Also the body's item spacing, so the dialog adds only the difference to kSectionGap, 2 points,
// between sections.
constexpr float kHeadingGap = 6.0f;  // heading to its card
constexpr float kRowGap = 8.0f;      // between the rows of a card, the separator between them
constexpr float kCardRadius = 10.0f;

// `key` is both the catalogue key of the label and the swatch's id salt; `accent` is the byte
// stored in the appearance and cast to ostrel::Accent. The list's order is display order only, so
// look a choice up by its byte and not by its position.
struct AccentChoice {
  std::string_view key;
  std::uint8_t accent;
};
// Teal first: the product's own colour.
constexpr std::array<AccentChoice, 4> kAccents{
    {{"accent.teal", 1}, {"accent.blue", 0}, {"accent.amber", 2}, {"accent.graphite", 3}}};

std::string text_of(base::Language language, std::string_view key) {
  return std::string(tamblin_text(language, key));
}

// An empty `from` is refused because find would match it at every position and the loop would not
// end. The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again: "VST3" to "VST3 x" ends after one pass.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Rows with a kit separator between them.
class CardRows {
 public:
  // Keeps a reference to the card's Ui, so it must not outlive the card callback that created it.
  explicit CardRows(ui::Ui& ui) : ui_(ui) {}
  void row(const ostrel::SettingsRow& row, const std::function<void(ui::Ui&, bool&)>& control) {
    // The separator is drawn before each row except the first, so none is left hanging under the
    // last row, whatever the number of rows.
    if (any_) ostrel::menu_separator(ui_);
    any_ = true;
    ostrel::settings_row(ui_, row, control);
  }

 private:
  ui::Ui& ui_;
  bool any_ = false;
};

// The heading stands above the card, not in it. Each call makes a new CardRows, so the separators
// start afresh in each card.
void section(ui::Ui& ui, base::Language language, std::string_view key, Icon icon,
             const std::function<void(CardRows&)>& rows) {
  ostrel::SectionHeading(tamblin_text(language, key)).icon(icon).compact(true).show(ui);
  settings_section_card(ui, [&](ui::Ui& card) {
    CardRows list(card);
    rows(list);
  });
}

// Theme, accent and language rows. The theme and accent commands carry the model's whole
// appearance with one part replaced, so the other part is kept.
void appearance_section(ui::Ui& ui, const WorkspaceModel& model, CommandList& commands) {
  const base::Language language = model.language;
  const auto text = [&](std::string_view key) { return text_of(language, key); };
  // The editor's own flag, or the host's lock in the context (a host that never sent
  // a language yet).
  const bool locked = model.host_language_locked || ostrel::host_language_locked(ui.ctx());
  const std::string description_lang =
      text(locked ? "settings.lang_host_desc" : "settings.lang_desc");
  const std::string theme_desc = text("settings.theme_desc");
  const std::string accent_desc = text("settings.accent_desc");
  const std::string theme_title = text("menu.theme_sub");
  const std::string accent_title = text("menu.accent_sub");
  const std::string language_title = text("settings.lang_label");

  section(ui, language, "settings.sec_appearance", Icon::Palette, [&](CardRows& rows) {
    rows.row({Icon::Monitor, theme_title, theme_desc}, [&](ui::Ui& cell, bool& ran) {
      settings_control_cell(cell, ran, [&](ui::Ui& area, const ostrel::Theme&) {
        // The position of a segment is its appearance byte (0 system, 1 light, 2 dark), so the
        // order here must not change on its own.
        const std::array<ostrel::Segment, 3> segments{
            ostrel::Segment{text("theme.system"), Icon::Monitor},
            ostrel::Segment{text("theme.light"), Icon::Sun},
            ostrel::Segment{text("theme.dark"), Icon::Moon}};
        // A byte above 2 becomes 3, which is no segment's index. The size test below then keeps it
        // from being sent back as a choice.
        std::size_t selected = std::min<std::size_t>(editor::appearance_byte(model.appearance), 3);
        const std::size_t before = selected;
        ostrel::SegmentedControl("tmb-settings-appearance")
            .width(area.available_size().x)
            .show(area, selected, segments);
        if (selected != before && selected < segments.size())
          commands.push_back(command::SetAppearance{
              with_appearance_byte(model.appearance, static_cast<std::uint8_t>(selected))});
      });
    });
    rows.row({Icon::Droplet, accent_title, accent_desc}, [&](ui::Ui& cell, bool& ran) {
      settings_control_cell(cell, ran, [&](ui::Ui& area, const ostrel::Theme& theme) {
        area.style_mut().spacing.item_spacing.x = 9.0f;
        const std::uint8_t current = editor::accent_byte(model.appearance);
        // Stays empty when the stored accent is not in kAccents; then no swatch is selected and no
        // name is drawn.
        std::string current_name;
        for (const AccentChoice& choice : kAccents) {
          const bool selected = choice.accent == current;
          if (selected) current_name = text(choice.key);
          // The colour comes from the current theme with only the accent swapped, so a swatch
          // shows the accent as this theme would use it.
          const ui::Color32 colour =
              theme.with_accent(static_cast<ostrel::Accent>(choice.accent)).accent;
          // Showing the swatch is part of the condition, so `!selected` has to come last: tested
          // first, it would skip drawing the selected swatch. A click on the current accent sends
          // nothing.
          if (ostrel::ColorSwatch(colour)
                  .label(text(choice.key))
                  .id_salt(std::string(choice.key))
                  .size(16.0f)
                  .interactive(true)
                  .selected(selected)
                  .show(area)
                  .clicked() &&
              !selected)
            commands.push_back(
                command::SetAppearance{with_accent_byte(model.appearance, choice.accent)});
        }
        // The name follows the swatches and gets the width they leave.
        if (!current_name.empty())
          ostrel::text_block(area, current_name, {12.5f, "proportional"}, theme.text_muted,
                             area.available_size().x);
      });
    });
    rows.row({Icon::Globe, language_title, description_lang}, [&](ui::Ui& cell, bool& ran) {
      // With the language locked the row shows text in place of the select, so it cannot send
      // SetLanguage. It bypasses settings_control_cell and therefore has to set `ran` itself.
      if (locked) {
        const ostrel::Theme theme = ostrel::Theme::for_ui(cell);
        ostrel::text_block(cell, text("settings.lang_host_value"), {12.0f, "proportional"},
                           theme.text_muted, cell.available_size().x);
        ran = true;
        return;
      }
      settings_control_cell(cell, ran, [&](ui::Ui& area, const ostrel::Theme&) {
        std::array<base::Language, base::Language::kCount> languages;
        // Codes run from 0 to kCount - 1, and option i is language i. That match lets the chosen
        // index go back through from_byte below.
        for (std::uint8_t code = 0; code < languages.size(); ++code)
          languages[code] = *base::Language::from_byte(code);
        const std::vector<ostrel::SelectOption> options = language_options(languages);
        // An index outside the list falls back to the first option. As `before` is taken after
        // that, the fallback alone sends no command.
        std::size_t index = model.language.index() < options.size() ? model.language.index() : 0;
        const std::size_t before = index;
        ostrel::Select("tmb-settings-language")
            .min_width(area.available_size().x)
            .default_icon(Icon::Globe)
            .show_index(area, index, options);
        if (index != before && index < options.size())
          commands.push_back(
              command::SetLanguage{*base::Language::from_byte(static_cast<std::uint8_t>(index))});
      });
    });
  });
}

// Chord display, playhead following, the AI row and the audio engine. Only the first two can send
// commands; the others show a badge.
void practice_section(ui::Ui& ui, const WorkspaceModel& model, CommandList& commands) {
  const base::Language language = model.language;
  const auto text = [&](std::string_view key) { return text_of(language, key); };
  const std::string chord_title = text("menu.chord_sub");
  const std::string chord_desc = text("settings.chord_desc");
  const std::string follow_title = text("menu.follow_playhead");
  const std::string follow_desc = text("settings.follow_desc");
  const std::string ai_title = text("settings.ai_label");
  const std::string ai_desc = text("settings.ai_desc");
  const std::string audio_title = text("settings.audio_label");
  const std::string audio_desc = audio_engine_description(language, model.hosted, model.host_label);

  section(ui, language, "settings.sec_practice", Icon::SlidersHorizontal, [&](CardRows& rows) {
    rows.row({ostrel::Icon::Music, chord_title, chord_desc}, [&](ui::Ui& cell, bool& ran) {
      settings_control_cell(cell, ran, [&](ui::Ui& area, const ostrel::Theme&) {
        // The labels are samples of the two notations and are not translated. Index 1 stands for
        // Degree both when the model is read and when the command is built.
        const std::array<ostrel::Segment, 2> segments{
            ostrel::Segment{"C / Am7", ostrel::Icon::Music},
            ostrel::Segment{"1 / 6m7", Icon::Hash}};
        std::size_t selected = model.chord_display == ChordDisplay::Degree ? 1 : 0;
        const std::size_t before = selected;
        ostrel::SegmentedControl("tmb-settings-chord-mode")
            .width(area.available_size().x)
            .show(area, selected, segments);
        if (selected != before && selected < segments.size())
          commands.push_back(command::SetChordDisplay{selected == 1 ? ChordDisplay::Degree
                                                                    : ChordDisplay::Absolute});
      });
    });
    rows.row({Icon::Crosshair, follow_title, follow_desc}, [&](ui::Ui& cell, bool& ran) {
      // The toggle flips this local copy. The command carries no value, so it must go out once per
      // change: a second one would presumably undo the first.
      bool follow = model.follow_playhead;
      if (ostrel::Toggle(follow, follow_title).show_label(false).show(cell).changed)
        commands.push_back(command::ToggleFollow{});
      ran = true;
    });
    rows.row({Icon::Sparkles, ai_title, ai_desc}, [&](ui::Ui& cell, bool& ran) {
      ostrel::Badge(text("settings.ai_value"), ostrel::BadgeTone::Success).show(cell);
      ran = true;
    });
    // Icon, description and badge come from the model in each pass; the icon and the description
    // depend on whether the program is hosted.
    rows.row({model.hosted ? Icon::Plug : Icon::Speaker, audio_title, audio_desc},
             [&](ui::Ui& cell, bool& ran) {
               settings_badge_cell(cell, ran, sample_rate_text(language, model.sample_rate));
             });
  });
}

// Needs the workspace as well as the commands, because its button switches from this dialog to
// another one.
void about_section(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                   CommandList& commands) {
  const base::Language language = model.language;
  const std::string title = fmt::format("Tamblin v{}", kProductVersion);
  section(ui, language, "settings.sec_about", Icon::Info, [&](CardRows& rows) {
    rows.row({Icon::Package, title, std::nullopt}, [&](ui::Ui& cell, bool& ran) {
      cell.style_mut().spacing.item_spacing.x = 6.0f;
      if (ostrel::Button::secondary(text_of(language, "settings.about_btn"))
              .leading_icon(Icon::Info)
              .show(cell)
              .clicked()) {
        // Both at once: the About dialog is drawn after this one in the same pass.
        workspace.settings_open = false;
        // The flags and the two commands describe the same change and must stay in step. Clearing
        // settings_open also makes show_settings_dialog return early, so ShowSettings{false} is
        // not sent a second time.
        workspace.about_open = true;
        commands.push_back(command::ShowSettings{false});
        commands.push_back(command::ShowAbout{true});
      }
      ran = true;
    });
  });
}

}  // namespace

// The hosted text names "VST3"; a host label such as "AU" replaces each occurrence, and an empty
// label leaves the text as it is. Standalone, the label is ignored.
std::string audio_engine_description(base::Language language, bool hosted,
                                     std::string_view host_label) {
  if (!hosted) return text_of(language, "settings.audio_standalone");
  std::string text = text_of(language, "settings.audio_hosted");
  if (!host_label.empty()) replace_all(text, "VST3", host_label);
  return text;
}

// Draws the card around a section's rows, in one of two looks chosen by the radius the kit returns
// for kCardRadius.
void settings_section_card(ui::Ui& ui, const std::function<void(ui::Ui&)>& rows) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const float radius = ostrel::rounded_radius(ui, kCardRadius);
  ui::Frame frame;
  // A radius of 0 means no fill and no outline, only smaller margins, so the rows lie directly on
  // the dialog.
  if (radius > 0.0f) {
    frame.fill =
        theme.dark ? ostrel::mix_colors(theme.surface, theme.background, 0.28f) : theme.surface;
    frame.stroke = {1.0f, ostrel::scale_color(theme.border, theme.dark ? 0.80f : 0.92f)};
    frame.corner_radius = ui::CornerRadius::same(radius);
    frame.inner_margin = ui::Margin{14.0f, 14.0f, 11.0f, 11.0f};
  } else {
    frame.inner_margin = ui::Margin{8.0f, 8.0f, 6.0f, 6.0f};
  }
  // The scope and the two minimum widths make the card span the available width even when its rows
  // are narrower. The row spacing is set on the card's own Ui: (8 - 1) / 2 = 3.5 points above and
  // below a separator.
  ui.scope([&](ui::Ui& outer) {
    outer.set_min_width(outer.available_size().x);
    frame.show(outer, [&](ui::Ui& card) {
      card.set_min_width(card.available_size().x);
      // Row, 1-point separator, row: half the gap on each side of the line.
      card.style_mut().spacing.item_spacing.y = (kRowGap - 1.0f) * 0.5f;
      rows(card);
    });
  });
}

// Does nothing while the dialog is closed. Otherwise it draws the modal first and decides about
// closing afterwards, once the body and the footer have both run.
void show_settings_dialog(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                          CommandList& commands) {
  if (!workspace.settings_open) return;
  ui::Context& ctx = ui.ctx();
  const base::Language language = model.language;
  ostrel::ModalSpec spec(ui::Id::from("tmb-settings-modal"), text_of(language, "settings.title"));
  spec.subtitle = text_of(language, "settings.subtitle");
  spec.close_label = text_of(language, "common.close");
  spec.icon = Icon::Settings;
  spec.icon_tone = static_cast<std::uint8_t>(ostrel::BadgeTone::Accent);
  spec.width(kSettingsDialogWidth);
  // Set from inside the footer callback and read after show_modal returns, which is why the
  // callback captures by reference.
  bool footer_close = false;
  const ostrel::ModalOutcome outcome = ostrel::show_modal(
      spec, ctx,
      [&](ui::Ui& body) {
        body.set_min_width(body.available_size().x);
        body.style_mut().spacing.item_spacing.y = kHeadingGap;
        appearance_section(body, model, commands);
        body.add_space(kSectionGap - kHeadingGap);
        practice_section(body, model, commands);
        body.add_space(kSectionGap - kHeadingGap);
        // Runs last in the body and may clear settings_open, so the flag is read again after the
        // modal.
        about_section(body, model, workspace, commands);
      },
      [&](ui::Ui& footer) {
        // Laid out from the right, so the button sits at the footer's right edge.
        footer.with_layout(ui::Layout::right_to_left(ui::Align::center), [&](ui::Ui& row) {
          if (ostrel::Button::secondary(text_of(language, "common.close")).show(row).clicked())
            footer_close = true;
        });
      });
  // The About button closed it already. A close in a pass the toolkit throws away is
  // acted on in the next one.
  if (!workspace.settings_open) return;
  // The modal's own close request and the footer button are merged into one decision, so both ways
  // of closing take the same path and send a single command.
  if (!ostrel::resolve_decision(ctx, spec.id.with("closed"), false,
                                outcome.close_requested || footer_close))
    return;
  workspace.settings_open = false;
  commands.push_back(command::ShowSettings{false});
}

}  // namespace tamblin::views
