/*
 * Draws the workspace's dialogs afresh each frame and reports their outcome as commands. The error
 * toast keeps no state here; the About and export dialogs are each gated by an open flag in the
 * workspace, cleared in the pass that acts on the decision. The export dialog edits its choices in
 * place and, on confirmation, turns them and the session snapshot into one request. One shared
 * test for usable stems decides what that dialog shows, whether export is allowed and what is
 * sent.
 */
#include "views/dialogs.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/components/modal.h"
#include "ostrel/components/toast_stack.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "state/editor/shortcuts/shortcuts.h"
#include "tamblin/stem_kind.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/menus.h"
#include "views/status_line.h"

namespace tamblin::views {
namespace {

std::string text_of(base::Language language, std::string_view key) {
  return std::string(tamblin_text(language, key));
}

// Stale stems count as none at all, even when their paths are still present. The stem grid,
// `export_allowed` and `export_request` all ask here, so they cannot disagree on it.
bool has_separated_stems(const PracticeSession& session) {
  return !session.stemsStale && session.stemPaths.any_present();
}

}  // namespace

void show_error_toast(ui::Ui& ui, std::string_view error, base::Language language,
                      CommandList& commands) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const ostrel::ToastStack stack = ostrel::ToastStack(0).offset(36.0f);
  ostrel::ToastStackStyle style{328.0f,     theme.raised,     theme.border,
                                theme.text, theme.text_muted, "Dismiss"};
  style.dismiss_label = text_of(language, "common.dismiss");
  const ostrel::Toast toast{std::string(error), std::nullopt, "", "tmb-error-toast", 4, true};
  const std::vector<ostrel::ToastEvent> events = stack.show(
      ctx, ui::Id::from("tamblin-toast-stack"), theme, std::span(&toast, 1), std::move(style));
  // Only one toast is passed, so index 0 is this error; kind 1 is its dismissal, and events of
  // other kinds are ignored. Nothing is remembered here, so the caller decides whether the toast
  // is drawn next frame.
  for (const ostrel::ToastEvent& event : events)
    if (event.index == 0 && event.kind == 1) commands.push_back(editor::command::DismissNotice{});
}

ostrel::AboutDialog stem_player_about(base::Language language, bool plugin) {
  ostrel::AboutDialog dialog("tamblin", "Tamblin", std::string(kProductVersion),
                             text_of(language, "about.subtitle"));
  dialog.icon(ostrel::Icon::Music)
      .platform(plugin ? "VST3 / AU" : "Standalone + VST3")
      .body(text_of(language, "about.body"))
      .width(540.0f);
  return dialog;
}

// Reads the fields back from the dialog instead of setting them a second time, so the facts shown
// and copied cannot drift from what `stem_player_about` chose.
ostrel::SystemInfo stem_player_facts(const ostrel::AboutDialog& dialog) {
  ostrel::SystemInfo info;
  info.product = dialog.name();
  info.version = dialog.version();
  info.description = dialog.subtitle();
  info.id_salt = "tmb-about";
  return info;
}

bool show_about_content(ui::Ui& ui, const ostrel::AboutDialog& dialog, const ostrel::Theme& theme,
                        std::optional<base::Language> language, bool plugin) {
  // The header carries the copy button that puts version, build and platform on the
  // clipboard for a bug report; the facts card below it stays empty while the stem
  // player has no facts beyond those.
  const ostrel::SystemInfo facts = stem_player_facts(dialog);
  const ostrel::DialogTexts& texts = ostrel::dialog_texts(ui.ctx());
  const bool copied =
      ostrel::about_header(ui, theme, facts, texts, dialog.icon(), ostrel::MarkTone::Accent);
  ostrel::system_info_card(ui, theme, facts,
                           {std::string(texts.open_folder), theme.text_muted, theme.text});
  ui.add_space(14.0f);
  dialog.show_details(ui, theme);
  if (!language) return copied;
  ui.add_space(14.0f);
  // The divider is a filled rectangle one point high; its width is kept at one or more for when no
  // room is left.
  const ui::Rect line = ui.allocate_space({std::max(ui.available_size().x, 1.0f), 1.0f});
  ui.painter().rect_filled(line, ui::CornerRadius{}, theme.border);
  ui.add_space(12.0f);
  editor::show_shortcuts_sheet(ui, *language, plugin);
  return copied;
}

void show_about_dialog(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                       CommandList& commands) {
  if (!workspace.about_open) return;
  ui::Context& ctx = ui.ctx();
  const base::Language language = model.language;
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const ostrel::AboutDialog dialog = stem_player_about(language, model.hosted);
  ostrel::SheetSpec spec(ui::Id::from("tmb-about-modal"));
  spec.with_width(dialog.width());
  spec.close_label = text_of(language, "common.close");
  const ostrel::SheetOutcome outcome =
      ostrel::show_sheet(ctx, spec, [&](ui::Ui& body, const ostrel::DialogMotion&) {
        show_about_content(body, dialog, theme, language, model.hosted);
      });
  // A close in a pass the toolkit throws away is acted on in the next one.
  if (!ostrel::resolve_decision(ctx, spec.id.with("closed"), false, outcome.closing())) return;
  // Cleared at once, so the next frame does not draw it again before the command is
  // carried out.
  workspace.about_open = false;
  commands.push_back(editor::command::ShowAbout{false});
}

// ---- export ----

bool export_allowed(const ExportChoices& choices, const WorkspaceModel& model) {
  if (!model.snapshot) return false;
  const PracticeSession& session = model.snapshot->session;
  if (!has_separated_stems(session)) return true;
  // One match is enough. A ticked stem whose file is missing does not count, so ticking only such
  // stems leaves the export disabled.
  for (const StemKind kind : kAllStemKinds)
    if (choices.stems[stem_index(kind)] && session.stem_path(kind)) return true;
  return false;
}

editor::command::RequestExport export_request(const ExportChoices& choices,
                                              const WorkspaceModel& model) {
  editor::command::RequestExport out;
  ExportRequest& request = out.request;
  request.format = choices.mp3 ? "mp3" : "wav";
  if (!model.snapshot) return out;
  const PracticeSession& session = model.snapshot->session;
  if (has_separated_stems(session)) {
    // Applies the same tick-and-file test as `export_allowed`. If that let through a choice this
    // loop drops, the list would be empty and look just like a song without stems. With two stems
    // ticked and only one on file, one name goes out.
    for (const StemKind kind : kAllStemKinds)
      if (choices.stems[stem_index(kind)] && session.stem_path(kind))
        request.includeStems.emplace_back(stem_kind_name(kind));
  }
  // The tick can outlast the loop it was set for, so it is checked against the session's current
  // loop.
  request.trimToLoop = choices.trim_to_loop && session.loopRegion.has_value();
  return out;
}

std::string export_summary(base::Language language, double speed, float pitch) {
  // std::lround has no defined result for NaN or infinity, hence the fallback to 0. The format
  // forces a sign: 1.6 prints as +2 and zero as +0.
  const long semitones = std::isfinite(pitch) ? std::lround(pitch) : 0;
  return fmt::format("{} {} \u00B7 {} {:+d} {}", tamblin_text(language, "export.speed"),
                     format_speed_factor(language, speed), tamblin_text(language, "export.pitch"),
                     semitones, tamblin_text(language, "unit.semitone"));
}

void show_export_dialog(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                        CommandList& commands) {
  ExportChoices& choices = workspace.export_choices;
  if (!choices.open || !model.snapshot) return;
  ui::Context& ctx = ui.ctx();
  const base::Language language = model.language;
  const PracticeSession& session = model.snapshot->session;
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const auto section = [&](ui::Ui& at, std::string_view key) {
    ostrel::text_block(at, tamblin_text(language, key), {12.0f, "proportional"}, theme.text,
                       at.available_size().x);
  };

  ostrel::ModalSpec spec(ui::Id::from("tmb-export-modal"), text_of(language, "export.title"));
  spec.subtitle = text_of(language, "export.subtitle");
  spec.close_label = text_of(language, "common.close");
  spec.width(470.0f);
  // The flag lasts for one pass: cleared before drawing so that only a confirmation made in this
  // pass can set it, then read once after the modal. A value left over from before would otherwise
  // confirm the export unasked.
  choices.confirm = false;
  const ostrel::ModalOutcome outcome = ostrel::show_modal(
      spec, ctx,
      [&](ui::Ui& body) {
        section(body, "export.format");
        body.add_space(4.0f);
        body.horizontal([&](ui::Ui& row) {
          if (ostrel::Button::secondary(text_of(language, "export.wav"))
                  .selected(!choices.mp3)
                  .show(row)
                  .clicked())
            choices.mp3 = false;
          if (ostrel::Button::secondary(text_of(language, "export.mp3"))
                  .selected(choices.mp3)
                  .show(row)
                  .clicked())
            choices.mp3 = true;
        });
        // The ticks are left untouched while this section is hidden, which is why the request
        // builder repeats the test.
        if (has_separated_stems(session)) {
          body.add_space(12.0f);
          body.horizontal([&](ui::Ui& row) {
            section(row, "export.stems");
            export_stem_presets(row, language, choices, session.audible_stems());
          });
          body.add_space(4.0f);
          body.push_id("tmb-export-stems-grid", [&](ui::Ui& grid) {
            grid.style_mut().spacing.item_spacing = {12.0f, 6.0f};
            // Two rows of three: `first` is 0 and then 3, giving stems 0 to 2 and 3 to 5. The cast
            // below relies on StemKind numbering the stems in that range.
            for (std::uint8_t first = 0; first < 6; first += 3) {
              grid.horizontal([&](ui::Ui& row) {
                for (std::uint8_t stem = first; stem < first + 3; ++stem) {
                  const StemKind kind = static_cast<StemKind>(stem);
                  const ui::Color32 colour =
                      ostrel::ensure_contrast(stem_color(stem, theme.dark), theme.surface);
                  export_stem_choice(row, language, choices, stem, colour,
                                     session.stem_path(kind).has_value());
                }
              });
            }
          });
        }
        body.add_space(12.0f);
        export_trim_loop_row(body, language, choices, session.loopRegion.has_value());
        body.add_space(10.0f);
        ostrel::text_block(body, export_summary(language, session.speedFactor, session.pitchShift),
                           {11.5f, "proportional"}, theme.text_muted, body.available_size().x);
      },
      [&](ui::Ui& footer) {
        // Evaluated when the footer is drawn, so ticks changed earlier in the pass already count.
        export_footer(footer, language, choices, export_allowed(choices, model));
      });
  // 1 confirmed, 2 dismissed; a decision in a pass the toolkit throws away is acted on
  // in the next one.
  const std::uint8_t decision = ostrel::resolve_decision<std::uint8_t>(
      ctx, spec.id.with("decision"), 0, choices.confirm ? 1 : (outcome.close_requested ? 2 : 0));
  // By now the flag is folded into `decision`, where confirming outranks a close request in the
  // same pass. Clearing it before the early return keeps it from lingering when the decision is
  // put off to the next pass.
  choices.confirm = false;
  if (decision == 0) return;
  choices.open = false;
  // Built from the choices as they stand when the decision is acted on, which may be a pass after
  // the click. Format, ticks and trim are not reset here.
  if (decision == 1) commands.push_back(export_request(choices, model));
}

}  // namespace tamblin::views
