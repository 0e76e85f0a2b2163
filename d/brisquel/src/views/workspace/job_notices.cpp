/*
 * Turns a progress record into the strip's inputs and stacks the strip and the error card, each
 * followed by its own spacing, so a notice without text takes up no height at all.
 */
#include "views/workspace/job_notices.h"

#include <algorithm>
#include <cmath>

#include "ostrel/components/callout.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ui/ui.h"

namespace brisquel::views {

// Kind 1 is the only one that yields a fraction, clamped to 0..1: 1.2 becomes 1.0, and NaN or
// infinity becomes 0, which gives an empty bar rather than an indeterminate one.
StripProgress strip_progress(const editor::ProgressRecord& progress) {
  StripProgress out;
  if (progress.kind == 1)
    out.fraction = std::isfinite(progress.fraction) ? std::clamp(progress.fraction, 0.0f, 1.0f)
                                                    : 0.0f;
  // Kind 2 reports 0 seconds whatever the record holds. For the other kinds a negative or
  // non-finite time leaves the field empty, and show then sets no elapsed time on the strip.
  const float elapsed = progress.kind == 2 ? 0.0f : progress.elapsed_s;
  if (std::isfinite(elapsed) && elapsed >= 0.0f) out.elapsed_s = elapsed;
  return out;
}

void JobNotices::show(ui::Ui& ui, const editor::WorkspaceView& view,
                      std::vector<editor::EditorAction>& actions) {
  const base::Language language = ostrel::active_language(ui.ctx());
  const float section = ui.style().spacing.item_spacing.y;
  // The job's text is the frame's phase line.
  if (view.phase_text) {
    const std::string& text = *view.phase_text;
    {
      const StripProgress p = strip_progress(view.progress);
      ostrel::studio::ProgressStrip strip(ui.make_id("brisquel-plug-progress"), text);
      if (p.fraction)
        strip.fraction(*p.fraction);
      else
        strip.indeterminate(true);
      if (p.elapsed_s) strip.elapsed(*p.elapsed_s);
      strip.cancel_label(std::string(ostrel::kit_text(language, "action.cancel")));
      if (strip.show(ui)) actions.push_back(editor::EditorAction::of(editor::ActionCode::CancelJob));
      ui.add_space(section);
    }
  }
  if (view.error_text) {
    const std::string dismiss(ostrel::kit_text(language, "notification.dismiss"));
    const ostrel::CalloutResponse card =
        ostrel::Callout("brisquel-plug-error", ostrel::BadgeTone::Danger, *view.error_text)
            .action(dismiss)
            .dismiss_label(dismiss)
            .show(ui);
    if (card.action_pressed)
      actions.push_back(editor::EditorAction::of(editor::ActionCode::DismissJobError));
    ui.add_space(section);
  }
}

}  // namespace brisquel::views
