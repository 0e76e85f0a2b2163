#pragma once
// The editor's one way to the plug-in side. The editor never touches the engine or
// the COM objects: once per frame it takes an EditorSnapshot, and everything it does
// crosses EditorHost as host parameter gestures or EditorRequests. The plug-in build
// implements it with the editor host link; tests pass fakes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tamblin/loop_region.h"
#include "tamblin/plugin_engine_state.h"
#include "tamblin/practice_session.h"
#include "tamblin/worker_protocol.h"

namespace tamblin::editor {

inline constexpr std::size_t kMeterWords = 10;
inline constexpr std::size_t kOutputPeakLeft = 6;  // meter words 6 and 7: output peaks
inline constexpr std::size_t kOutputPeakRight = 7;

// The editor's per-frame copy of the engine state.
struct EditorSnapshot {
  PracticeSession session;
  EngineNotice notice;            // Kind::None: no notice
  std::optional<float> progress;  // 0..1 of the running job
  StageRecord job = plain_stage(WorkerStage::Idle);
  // Six stem peaks in StemKind order (each stem's largest |gain x sample| of the last
  // block), then the output peaks (left, right) and two further levels.
  std::array<float, kMeterWords> meters{};
  // The host's generation when the snapshot was taken (change counter + attaches).
  std::uint64_t revision = 0;
  std::uint32_t sample_rate = kPluginStartRate;
  EnginePhase phase = EnginePhase::Ready;
  // The song's tempo estimate still runs: the display shows "Estimating…" rather
  // than "—" for a song without a tempo.
  bool tempo_pending = false;

  bool job_idle() const noexcept { return job.stage == WorkerStage::Idle; }
};

// The editor's requests; the variant index is the request kind 0..12.
namespace request {
struct PickAudio {  // 0: file picker for audio or a project
  std::string title;
};
struct OpenAudio {  // 1
  std::string path;
};
struct PickProject {  // 2
  std::string title;
};
struct OpenProject {  // 3
  std::string path;
};
struct PickSave {  // 4: save picker, then the project is saved there
  std::string title;
};
struct Separate {};        // 5
struct AnalyzeHarmony {};  // 6
struct Seek {              // 7: limited to the duration
  std::uint64_t positionMs = 0;
};
struct Stop {};   // 8: stopped at position 0
struct SetLoop {  // 9
  LoopRegion region;
};
struct ClearLoop {};     // 10
struct ApplyMixPreset {  // 11: 0 resets all six stems
  std::uint8_t preset = 0;
};
struct DismissNotice {};  // 12
}  // namespace request

using EditorRequest =
    std::variant<request::PickAudio, request::OpenAudio, request::PickProject, request::OpenProject,
                 request::PickSave, request::Separate, request::AnalyzeHarmony, request::Seek,
                 request::Stop, request::SetLoop, request::ClearLoop, request::ApplyMixPreset,
                 request::DismissNotice>;

class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // A fresh copy of the engine state; never fails (a default snapshot when the
  // engine cannot be read). [ui thread]
  virtual EditorSnapshot snapshot() = 0;
  // Moves whenever the engine changed or a view attached; compared with the last
  // snapshot's revision to decide on a repaint. [ui thread]
  virtual std::uint64_t revision() = 0;
  // One step of a host parameter gesture: 16-bit host parameter ids, normalized
  // values. A perform also applies the value to the engine at once. [ui thread]
  virtual void begin_edit(std::uint16_t id) = 0;
  virtual void perform_edit(std::uint16_t id, float value) = 0;
  virtual void end_edit(std::uint16_t id) = 0;
  // Hands one request to the plug-in side; file pickers run on threads of their
  // own, so this never waits for a dialog. [ui thread]
  virtual void send(EditorRequest request) = 0;
  // The plug-in format's short name ("VST3").
  virtual std::string_view host_label() = 0;
};

}  // namespace tamblin::editor
