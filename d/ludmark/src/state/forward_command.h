#pragma once
// Command forwarding: the editor commands that `EditorApp::update` does not carry out
// itself become edit batches run against the engine, engine requests, or changes of
// the editor's own state (presets, selection, clipboard, undo group, notice). The
// engine side is reached only through `EngineRoad`; exports ask for a target file
// through a `SaveDialog` that never blocks: the request goes out in the frame after
// the answer (`poll_save_dialog`). `PickerSaveDialog` (picker_save_dialog.h) is the
// native one.
//
// [ui thread]

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "state/edit_commit.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ludmark::editor {

// What forwarding needs of the editor bridge.
class EngineRoad {
 public:
  // The edit runs under the processor lock, before this returns, with the engine and
  // the current track and clip; without a project it is dropped unrun. An error it
  // returns becomes the processor's error text (the error banner).
  using EditFunction =
      std::function<EditResult(PitchEngine& engine, const TrackId& track, const ClipId& clip)>;
  virtual ~EngineRoad() = default;
  virtual void edit_project(const EditFunction& edit) = 0;
  virtual void post_command(EditorRequest request) = 0;
};

// A native save dialog asked without waiting.
struct SaveQuestion {
  std::string title;
  std::string suggested_name;
  std::string filter_name;  // "WAV Audio", "FLAC Audio", "Standard MIDI"
  std::string extension;    // "wav", "flac", "mid"
};
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Starts asking; false when a question is already open (the command is dropped).
  virtual bool ask(const SaveQuestion& question) = 0;
  // Nothing while the user decides; then the chosen path, or an empty optional
  // inside for a cancelled dialog.
  virtual std::optional<std::optional<std::string>> poll() = 0;
};

struct ForwardContext {
  explicit ForwardContext(EngineRoad& road, SaveDialog* save_dialog = nullptr,
                          std::filesystem::path presets = {})
      : engine(road), dialog(save_dialog), presets_file(std::move(presets)) {}
  EngineRoad& engine;
  SaveDialog* dialog = nullptr;
  std::filesystem::path presets_file;
  std::string copied_text;  // the frame's platform clipboard output
};

// Carries out one forwarded command against the frame's snapshot.
void forward_command(EditorState& state, ForwardContext& context, EditorCommand command,
                     const EditorSnapshot& snapshot);

// Once per frame: an answered save dialog posts its export request.
void poll_save_dialog(EditorState& state, ForwardContext& context);

// Replaces the "Exporting…" notice of an audio export with the finished text
// ("Exported …") once the engine's snapshot shows the job done, or clears it
// when the export failed (its text is the snapshot's error). [ui thread]
void follow_export(EditorState& state, const EditorSnapshot& snapshot);

}  // namespace ludmark::editor
