#include "state/editor_bridge.h"

#include <utility>

#include "ludmark/api/pluginproc/plugin_processor.h"
#include "plugin/abi/plugin_component.h"

namespace ludmark::editor {

bool changes_saved_state(RequestCode code) noexcept {
  // Every code answers here, and there is no default: a code added to the
  // enumeration without an answer is a compiler warning, not a session the host
  // forgets to save.
  switch (code) {
    // A take and a rerun import install a new vocal when their analysis ends; the
    // host hears of it when the user asks for it.
    case RequestCode::FinishCapture:
    case RequestCode::RerunHostImport:
    // The saved switches: compare and the vocal effect.
    case RequestCode::ToggleCompareOriginal:
    case RequestCode::SetVocalFxEnabled:
    case RequestCode::SelectVocalFxPreset:
    case RequestCode::ClearVocalFxPreset:
    // The project and its analysis.
    case RequestCode::Undo:
    case RequestCode::Redo:
    case RequestCode::RedetectPitch:
    case RequestCode::ResplitNotes:
      return true;
    // A take that records, or one thrown away, is not saved; neither are jobs,
    // the transport, the loop, auditions, edit groups, exports and notices.
    case RequestCode::StartCapture:
    case RequestCode::CancelCapture:
    case RequestCode::CancelJobs:
    case RequestCode::TogglePlay:
    case RequestCode::Stop:
    case RequestCode::Seek:
    case RequestCode::SeekAndTogglePlay:
    case RequestCode::ToggleLoop:
    case RequestCode::SetRegion:
    case RequestCode::Audition:
    case RequestCode::EndEditGroup:
    case RequestCode::ExportAudio:
    case RequestCode::ExportMidi:
    case RequestCode::DismissNotice:
      return false;
  }
  return false;  // a byte outside the enumeration
}

ProcessorCommand processor_command(const EditorRequest& request) {
  ProcessorCommand command;
  command.tag = static_cast<ProcessorCommand::Tag>(request.code);
  command.seconds = request.seconds;
  command.region = request.region;
  command.flag = request.flag;
  command.index = request.index;
  command.pitch = request.pitch;
  command.concert_pitch = request.concert_pitch;
  command.start = request.start;
  command.end = request.end;
  command.destination = request.path;
  if (request.sample_rate != 0) command.sample_rate = request.sample_rate;
  command.option = request.option;
  // An encoding byte outside the five reads as the default one.
  if (request.encoding < kExportAudioEncodingCount)
    command.encoding = static_cast<ExportAudioEncoding>(request.encoding);
  return command;
}

EditorBridge::EditorBridge(std::shared_ptr<plugin::LockedProcessor> processor,
                           std::shared_ptr<plugin::ComponentHandlerSlot> handler_slot)
    : EditorBridgeBase(std::move(processor), std::move(handler_slot)),
      engine_counter_(vst3::change_counter_under_lock(
          locked().lock, [this] { return locked().processor.change_counter(); })) {}

std::uint64_t EditorBridge::revision() const noexcept {
  return revision_after(engine_revision());
}

std::uint64_t EditorBridge::engine_revision() const noexcept {
  return engine_counter_->load(std::memory_order_acquire);
}

EditorSnapshot EditorBridge::snapshot() {
  // A failing view poisons the lock; the editor draws the default snapshot from then on.
  return snapshot_under_lock(locked().lock, [this] { return locked().processor.view_snapshot(); });
}

void EditorBridge::post_command(EditorRequest request) {
  const ProcessorCommand command = processor_command(request);
  // A poisoned lock loses this request, as every later one.
  const bool handled = run_locked([&] { locked().processor.handle_command(command); });
  if (handled && changes_saved_state(request.code)) edits().saved_state_changed();
}

void EditorBridge::edit_project(const EditFunction& edit) {
  if (!edit) return;
  bool changed = false;
  const ProcessorEdit run = [&edit, &changed](PitchEngine& engine, const TrackId& track,
                                              const ClipId& clip,
                                              const std::shared_ptr<const ClipView>&) {
    const editor::EditResult result = edit(engine, track, clip);
    ludmark::EditResult out;
    if (result.kind == editor::EditResult::Kind::Error) out.failure = result.error;
    out.changed = result.kind == editor::EditResult::Kind::Changed;
    changed = out.changed;
    return out;
  };
  (void)run_locked([&] { locked().processor.apply_edit(run); });
  if (changed) edits().saved_state_changed();
}

}  // namespace ludmark::editor
