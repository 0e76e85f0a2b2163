/*
 * Stacks the central page: toolbar, notices, then the page's panes. Clicks on the notices become
 * payload-free actions in the command list, except the details button, which sets a flag in the
 * editor state. The toolbar has to run before the panes, because it may set patch_in_toolbar,
 * which the chord strip reads to avoid a second preview sound chooser.
 */
#include "views/workspace/centre.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ostrel/components/notice_banner.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"
#include "views/workspace/page.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

void push(ActionList& commands, Tag tag) {
  WorkspaceAction a;
  a.tag = tag;
  commands.push_back(a);
}

}  // namespace

void show_workspace_centre(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                           ActionList& commands, const CentreToolbar& toolbar) {
  // The toolbar and panes are skipped too, so without a session nothing is drawn and no state
  // changes.
  if (frame.session == nullptr) return;
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  const bool workspace = frame.workspace_page();
  ui.style_mut().spacing.item_spacing.y = workspace ? 8 : 6;
  state.patch_in_toolbar = false;  // until a wide toolbar draws the chooser
  if (toolbar) toolbar(ui, frame, state, commands);

  if (!workspace) {
    if (frame.progress_text) {
      const std::uint32_t mode = frame.page_mode;
      // Clamping does not remove a NaN, so non-finite values are replaced by 0 first; 1.2 is
      // clamped to 1.
      const float fraction = std::isfinite(frame.capture_fraction)
                                 ? std::clamp(frame.capture_fraction, 0.0f, 1.0f)
                                 : 0.0f;
      ostrel::studio::ProgressStrip strip(ui::Id::from("dvk-plug-progress"), *frame.progress_text);
      // The fraction counts in one page mode; in the others the strip is indeterminate and gets 0.
      strip.fraction(mode == kCaptureFractionPage ? fraction : 0.0f)
          .indeterminate(mode != kCaptureFractionPage)
          .elapsed(mode == kCaptureUntimedPage ? 0.0f : static_cast<float>(frame.captured_seconds))
          .cancel_label(std::string(catalog.text("action.cancel")));
      if (strip.show(ui)) push(commands, Tag::CancelJob);
    }
    if (frame.job_error) {
      const ostrel::NoticeBannerResponse r =
          ostrel::NoticeBanner("dvk-plug-error", *frame.job_error,
                               std::string(catalog.text("action.dismiss")))
              .tone(ostrel::BadgeTone::Danger)
              .dismissible(true)
              .show(ui);
      if (r.primary_clicked) push(commands, Tag::DismissJobError);
    }
  }
  // This message is a catalog key and is translated, whereas job_error above is displayed as it
  // stands.
  if (frame.error_message) {
    const ostrel::NoticeBannerResponse r =
        ostrel::NoticeBanner("dvk-error", std::string(catalog.text(*frame.error_message)),
                             std::string(catalog.text("action.close")))
            .secondary(std::string(catalog.text("action.details")))
            .tone(ostrel::BadgeTone::Danger)
            .dismissible(true)
            .show(ui);
    if (r.primary_clicked) push(commands, Tag::CloseError);
    if (r.secondary_clicked) state.error_details_open = true;
  }
  show_page_layout(ui, frame, state, commands);
}

}  // namespace dovrel
