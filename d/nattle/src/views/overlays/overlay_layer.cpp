/*
 * Draws the modal layer of a frame and translates what the user does there into editor actions.
 * draw_overlay_layer tests the flags and the model in order, calls one show function and returns
 * at once, so a lower surface waits until the higher one has gone. The failure, the welcome popup
 * and the sheets are closed here by clearing their entry in UiFlags; the unsaved prompt, the
 * loading dialog and the save choice only queue actions and stay until the flags or the model
 * change. The welcome decision and its record are separate functions that need no drawing.
 */
#include "views/overlays/overlay_layer.h"

#include <array>
#include <string>

#include "nattle/components/copy.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/progress.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/unsaved_changes.h"
#include "plugin/abi/class_info.h"
#include "state/project/project_state.h"
#include "ui/ui.h"
#include "views/overlays/export_dialog.h"
#include "views/overlays/keep_version.h"
#include "views/preferences/settings_sheet.h"

namespace nattle::views {
namespace {

constexpr std::string_view kProduct = plugin::kClassRecord.class_name;
constexpr std::string_view kVersion = plugin::kClassRecord.version;
constexpr std::string_view kUnsavedMark = "  \u2022";
constexpr float kFailureWidth = 520.0f;
constexpr float kLoadingWidth = 480.0f;
constexpr float kWelcomeWidth = 588.0f;
constexpr float kSettingsWidth = 490.0f;
constexpr float kExportWidth = 454.0f;
constexpr float kSaveChoiceWidth = 454.0f;

using Kind = EditorActionKind;

// A sheet with a header of `title` and the kit's "Close".
ostrel::SheetSpec titled_sheet(std::string_view id, ostrel::Language language,
                               std::string_view title, float width) {
  ostrel::SheetSpec spec(ui::Id::from(id));
  ostrel::DialogHeader header;
  header.title = std::string(title);
  header.close_label = std::string(ostrel::dialog_texts(language).close);
  // The label has to be copied before the header is moved from on the next line; afterwards its
  // strings can no longer be relied on.
  spec.close_label = header.close_label;
  spec.header = std::move(header);
  return spec.with_width(width);
}

// Needs flags.failure to hold a text, since it is dereferenced without a test. Closing empties the
// optional, which lets the next frame go on to the surfaces below.
void show_failure(ui::Context& ctx, UiFlags& flags) {
  ostrel::ErrorDialog dialog{.id = ui::Id::from("nat.failure"),
                             .summary = *flags.failure,
                             .product = kProduct,
                             .version = kVersion,
                             .width = kFailureWidth};
  if (dialog.show(ctx) == ostrel::ErrorDialogEvent::Closed) flags.failure.reset();
}

// An answer only queues an action. The prompt flag is left as it is, so the dialog is drawn again
// for as long as that flag is set.
void show_unsaved(ui::Context& ctx, const OverlayModel& model, const UiFlags& flags,
                  std::vector<EditorAction>& actions) {
  ostrel::UnsavedKind kind = ostrel::UnsavedOpeningFile{};
  if (flags.unsaved_prompt == UnsavedPrompt::Closing) kind = ostrel::UnsavedClosing{kProduct};
  // Saving is offered only with audio loaded and no job running: a duration of 0, or one of 12.5
  // with a job under way, gives can_save false.
  const ostrel::UnsavedChangesDialog dialog{
      .kind = kind,
      .id = ui::Id::from("nat.unsaved"),
      .document = undecorated_title(model.title),
      .can_save = model.duration > 0.0 && !model.job_running,
  };
  switch (dialog.show(ctx)) {
    case ostrel::UnsavedDecision::Save:
      actions.push_back({.kind = Kind::SaveProject, .flag = false});
      break;
    case ostrel::UnsavedDecision::Discard:
      actions.push_back(EditorAction::of(Kind::DiscardChanges));
      break;
    case ostrel::UnsavedDecision::KeepEditing:
      actions.push_back(EditorAction::of(Kind::CancelPrompt));
      break;
    case ostrel::UnsavedDecision::NoDecision:
      break;
  }
}

// Needs model.job_title to be set. Cancelling does not take the dialog down: it queues
// CancelFileJob, and the dialog goes once the model carries no job title.
void show_loading(ui::Context& ctx, const OverlayModel& model, const ostrel::Catalog& catalog,
                  std::vector<EditorAction>& actions) {
  ostrel::ProgressDialog dialog;
  dialog.progress = model.job_fraction;
  dialog.id = ui::Id::from("nat.restore");
  dialog.title = *model.job_title;
  dialog.status = catalog.text("loading.checking_audio");
  dialog.width = kLoadingWidth;
  dialog.cancellable = true;
  if (dialog.show(ctx)) actions.push_back(EditorAction::of(Kind::CancelFileJob));
}

void show_welcome(ui::Context& ctx, const OverlayModel& model, const ostrel::Catalog& catalog,
                  UiFlags& flags, std::vector<EditorAction>& actions) {
  // The keys stay untranslated: they come back as the decision's text.
  const std::array<ostrel::StartupAction, 2> starts{{
      {.id = "audio",
       .title = catalog.text("welcome.open_audio"),
       .icon = ostrel::Icon::FileAudio,
       .primary = true},
      {.id = "project",
       .title = catalog.text("welcome.open_project"),
       .icon = ostrel::Icon::FolderOpen},
  }};
  ostrel::StartupDialog dialog;
  dialog.id = ui::Id::from("nat.welcome.popup");
  dialog.product = kProduct;
  dialog.prompt = catalog.text("welcome.prompt");
  dialog.actions = starts;
  dialog.recent = model.recent_projects;
  dialog.mark = model.logo;
  dialog.secondary_label = catalog.text("welcome.try_demo");
  dialog.width = kWelcomeWidth;
  dialog.recent_clearable = true;
  // The primary button is labelled as the close button here, which is why take_welcome_decision
  // answers Primary by closing without an action.
  dialog.with_hint(catalog.text("welcome.drop_hint"))
      .with_primary_label(ostrel::dialog_texts(model.language).close);
  if (take_welcome_decision(dialog.show(ctx), model.recent_projects, actions))
    flags.welcome_open = false;
}

void show_sheets(ui::Context& ctx, const OverlayModel& model, const ostrel::Catalog& catalog,
                 UiFlags& flags, std::vector<EditorAction>& actions) {
  if (flags.settings_open) {
    const ostrel::SheetOutcome outcome = ostrel::show_sheet(
        ctx,
        titled_sheet("nat.preferences", model.language,
                     ostrel::kit_text(model.language, "settings.title"), kSettingsWidth),
        [&](ui::Ui& body, const ostrel::DialogMotion&) {
          settings_body(body, model.language, flags, actions);
        });
    if (outcome.closing()) flags.settings_open = false;
  }
  // Tested after the Settings sheet has run, so an export_open changed by settings_body already
  // counts in this frame.
  if (!flags.export_open) return;
  // Read once for both the id and the body, so the two always match. The choice and the bit depths
  // are different sheets to the UI but share export_open, which is how the second follows the
  // first when the preview ends.
  const bool preview = model.preview_running;
  const ostrel::SheetOutcome outcome =
      ostrel::show_sheet(ctx,
                         titled_sheet(preview ? "nat.export.choice" : "nat.export", model.language,
                                      catalog.text("export_sheet.title"), kExportWidth),
                         [&](ui::Ui& body, const ostrel::DialogMotion&) {
                           if (preview)
                             export_choice_body(body, model.language, actions, flags.export_open);
                           else
                             export_sheet_body(body, model.language, actions, flags.export_open);
                         });
  // The bit-depth buttons clear the flag from inside the body; this covers the sheet being closed
  // by itself.
  if (outcome.closing()) flags.export_open = false;
}

void show_save_choice(ui::Context& ctx, const OverlayModel& model, const ostrel::Catalog& catalog,
                      const UiFlags& flags, std::vector<EditorAction>& actions) {
  const ostrel::SheetOutcome outcome =
      ostrel::show_sheet(ctx,
                         titled_sheet("nat.save.choice", model.language,
                                      catalog.text("save_choice.title"), kSaveChoiceWidth),
                         [&](ui::Ui& body, const ostrel::DialogMotion&) {
                           keep_version_body(body, model.language, flags.save_choice, actions);
                         });
  // Closing the sheet counts as giving up the save. The flags are const here, so save_choice stays
  // set until the queued CancelPrompt is handled.
  if (outcome.closing()) actions.push_back(EditorAction::of(Kind::CancelPrompt));
}

// Names the two prompts that have a dialog; with another value the layer goes on to the surfaces
// below.
bool prompt_pending(const UiFlags& flags) {
  return flags.unsaved_prompt == UnsavedPrompt::OpeningOther ||
         flags.unsaved_prompt == UnsavedPrompt::Closing;
}

}  // namespace

// Repeated marks go one per turn: "Mix  •  •" becomes "Mix  •", then "Mix". The result points into
// the caller's text and must not outlive it.
std::string_view undecorated_title(std::string_view title) noexcept {
  while (title.ends_with(kUnsavedMark)) title.remove_suffix(kUnsavedMark.size());
  return title;
}

bool take_welcome_decision(const ostrel::StartupDecision& decision,
                           std::span<const std::string> recent_projects,
                           std::vector<EditorAction>& actions) {
  using Decision = ostrel::StartupDecision::Kind;
  switch (decision.kind) {
    case Decision::Action:
      // Only the key "project" selects the project dialog; another key opens the audio dialog, so
      // a third start action would need its own case here.
      actions.push_back(EditorAction::open_file_dialog(decision.text == "project"
                                                           ? picker::DialogPurpose::OpenProject
                                                           : picker::DialogPurpose::OpenAudio));
      return true;
    case Decision::OpenRecent:
      // The decision carries a text but the action an index, so the entry is looked up: a text
      // equal to the second entry gives index 1. Of duplicates the first is taken. A text that is
      // not in the list queues nothing, yet the popup still closes.
      for (std::size_t i = 0; i < recent_projects.size(); ++i) {
        if (recent_projects[i] != decision.text) continue;
        actions.push_back({.kind = Kind::OpenRecentProject, .index = i});
        break;
      }
      return true;
    case Decision::ClearRecent:
      actions.push_back(EditorAction::of(Kind::ClearRecentProjects));
      // Emptying the list starts nothing, so the popup stays open for another choice.
      return false;
    case Decision::Secondary:
      actions.push_back(EditorAction::of(Kind::OpenDemo));
      return true;
    case Decision::Primary:
      return true;
    case Decision::None:
      break;
  }
  return false;
}

// Acts only when the popup went from open to closed: true and false store and save, while true and
// true, or a frame that began closed, return success without a write.
std::expected<void, base::AtomicWriteError> record_welcome_seen(ostrel::PersistedMemory& memory,
                                                                bool began_open, bool open_now) {
  if (!began_open || open_now) return {};
  memory.set_flag(project::kWelcomeKey, true);
  // If the write fails, the flag is already set in memory, and later frames begin with the popup
  // closed, so they do not repeat the write.
  return memory.save();
}

OverlaySurface draw_overlay_layer(ui::Ui& ui, const OverlayModel& model, UiFlags& flags,
                                  std::vector<EditorAction>& actions) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  // A failure closed in this frame is still reported as Failure; the next surface gets its turn a
  // frame later.
  if (flags.failure) {
    show_failure(ctx, flags);
    return OverlaySurface::Failure;
  }
  if (prompt_pending(flags)) {
    show_unsaved(ctx, model, flags, actions);
    return OverlaySurface::UnsavedChanges;
  }
  // Nothing is drawn here, but returning now holds back the loading dialog, the welcome popup and
  // the sheets while the preset dialog is open.
  if (model.preset_dialog_open) return OverlaySurface::PresetDialog;
  if (model.job_title) {
    show_loading(ctx, model, catalog, actions);
    return OverlaySurface::Loading;
  }
  if (flags.welcome_open) {
    show_welcome(ctx, model, catalog, flags, actions);
    return OverlaySurface::Welcome;
  }
  if (flags.save_choice == SaveChoice::None) {
    if (!flags.settings_open && !flags.export_open) return OverlaySurface::None;
    show_sheets(ctx, model, catalog, flags, actions);
    return OverlaySurface::Sheets;
  }
  show_save_choice(ctx, model, catalog, flags, actions);
  return OverlaySurface::SaveChoice;
}

}  // namespace nattle::views
