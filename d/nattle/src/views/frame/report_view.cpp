#include "views/frame/report_view.h"

#include "nattle/components/copy.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"
#include "views/commands/sound_name.h"
#include "views/editor_state.h"
#include "views/frame/frame_keyboard.h"

namespace nattle::views {

ReportFrame report_frame_of(const ViewFrame& frame, bool dark) {
  const ViewModel& m = frame.model;
  ReportFrame r;
  r.frame = command_frame_of(frame);
  r.frame.dark = dark;
  r.character = m.report.character;
  r.tone_applied = m.report.tone_applied;
  // The comparison renders the captured stretch of the host's input, which cannot be
  // played back as an excerpt: the card names its length and the input it was tuned to.
  r.excerpt = ExcerptState::None;
  r.excerpt_seconds = m.report.seconds;
  r.comparison = m.report.result;
  r.comparison_failed = m.report.failed;
  r.preview_blend = m.own_blend;
  const SoundLibrary library{.entries = m.presets
                                            ? std::span<const LibraryEntry>(m.presets->entries)
                                            : std::span<const LibraryEntry>{},
                             .selected = m.current_preset};
  r.preview_sound = sound_name(components::nattle_catalog(m.language), library, m.own_sound);
  r.source_title = m.host_input ? m.bar.source : m.bar.name;
  return r;
}

bool show_report_entry(ui::Ui& ui, ViewFrame& frame) {
  if (!frame.model.comparison) return false;
  const ReportFrame report = report_frame_of(frame, ostrel::Theme::for_ui(ui).dark);
  return draw_report(ui, report, frame.state.flags, frame.actions);
}

}  // namespace nattle::views
