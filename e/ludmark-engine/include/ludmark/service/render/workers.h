#pragma once
// RenderWorkers: the engine's render pool of at most six "pitch-render-N" threads,
// started on first use, and the block-parallel renders on it. A long range is cut
// into block-aligned chunks, rendered at once and spliced in order; a range too
// short for two tasks, larger than the memory budget, or arriving while another
// outside thread holds the pool renders whole on the calling thread instead, so
// nobody ever waits for the pool. Renders nested inside a pool thread use the
// pool directly. [any thread]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fx/formant/plan.h"
#include "fx/formant/settings.h"
#include "ludmark/api/engine_error.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "resample/stretch_plan.h"
#include "resample/wsola_profile.h"
#include "sync/worker_pool.h"

namespace ludmark {

inline constexpr std::uint64_t kMaxRenderThreads = 6;
// A stretch block holds this many WSOLA windows.
inline constexpr std::uint64_t kStretchBlockWindows = 24;
inline constexpr std::uint64_t kStretchMinBlocksPerTask = 8;

// The cut of [start, end) into `tasks` chunks on whole blocks.
struct ChunkPlan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t block_frames = 0;
  std::uint64_t first_block = 0;
  std::uint64_t block_count = 0;
  std::uint64_t tasks = 0;

  // Chunk i covers [boundary(i), boundary(i + 1)), 0 <= i < tasks.
  std::uint64_t boundary(std::uint64_t i) const noexcept;
};

// The plan for a range; tasks = min(2 × threads, ⌊blocks / max(min_per_task, 1)⌋).
// None for an empty range or blocks of 0 frames.
std::optional<ChunkPlan> plan_chunks(std::uint64_t start, std::uint64_t end,
                                     std::uint64_t block_frames, std::uint64_t min_per_task,
                                     std::uint64_t threads) noexcept;

// One block-parallel render: the range, its blocks and the channels its memory is
// counted over.
struct BlockRender {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t block_frames = 0;
  std::uint64_t min_blocks_per_task = 1;
  std::uint64_t channels = 1;
};

// Renders frames [a, b) exactly; errors are already the operation's kind.
using ChunkRender =
    std::function<std::expected<pcm::AudioBuffer, EngineError>(std::uint64_t, std::uint64_t)>;

class RenderWorkers;

// What acquiring the pool yields. While Locked, the access holds the render lock.
class PoolAccess {
 public:
  enum class Kind : std::uint8_t { Unavailable, Inside, Locked };
  Kind kind() const noexcept { return kind_; }
  channel::WorkerPool* pool() const noexcept { return pool_; }

 private:
  friend class RenderWorkers;
  PoolAccess() = default;
  Kind kind_ = Kind::Unavailable;
  channel::WorkerPool* pool_ = nullptr;
  std::unique_lock<std::mutex> guard_;
};

class RenderWorkers {
 public:
  // `threads` is the pool size to use (callers pass min(machine, 6)); starts nothing.
  RenderWorkers(std::uint64_t threads, std::uint64_t budget_bytes);
  // min(the machine's parallelism, 6), 1 when it cannot be told.
  static std::uint64_t machine_threads() noexcept;

  RenderWorkers(const RenderWorkers&) = delete;
  RenderWorkers& operator=(const RenderWorkers&) = delete;

  std::uint64_t threads() const noexcept { return threads_; }
  std::uint64_t budget_bytes() const noexcept { return budget_bytes_; }

  // Starts the pool once; Unavailable below two threads, after a failed start, or
  // while another outside thread holds the render lock (never waits).
  PoolAccess acquire();

  // The block-parallel road shared by every long render: chunks on the pool when
  // two tasks fit, the budget allows and the pool can be had; else `render` once
  // over the whole range on this thread. Cancelled before planning and after the
  // chunks; a chunk that throws is Io "audio rendering worker failed"; the lowest
  // failing chunk's error wins; a failed splice is Audio.
  std::expected<pcm::AudioBuffer, EngineError> render_blocks(const BlockRender& spec,
                                                             const ChunkRender& render,
                                                             const pcm::CancelToken& token);

  // The stored selection of a planned stretch over `source`, whose first frame is
  // source frame `source_offset`: blocks of 24 windows, 8 blocks a task at least.
  // Stretch errors (the source not fitting the plan, a failed or cancelled
  // chunk) as Stretch.
  std::expected<pcm::AudioBuffer, EngineError> stretch_selection(
      const resample::WsolaProfile& profile, const resample::StretchPlan& plan,
      const pcm::AudioBuffer& source, std::uint64_t source_offset, const pcm::CancelToken& token);

  // A harmony voice stem in formant blocks; `voice` renders a range and reports
  // its failure as Harmony.
  std::expected<pcm::AudioBuffer, EngineError> voice_stem_blocks(
      std::uint64_t start, std::uint64_t end, std::uint64_t block_frames,
      std::uint64_t min_blocks_per_task, std::uint64_t channels, const ChunkRender& voice,
      const pcm::CancelToken& token);

  // A formant pass over frames [start, end) of `source` (whose first frame is
  // source frame `source_start` of a recording of `source_frames`), in the plan's
  // blocks, 2 a task at least; the block length's failure is Formant even when
  // the token is cancelled, and so is the pass's. One call with settings looked
  // up per note span, one with a single setting.
  std::expected<pcm::AudioBuffer, EngineError> formant_pass_segments(
      const fx::FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_start,
      std::uint64_t source_frames, std::vector<fx::NoteFormantSpan> segments,
      fx::FormantSettings fallback, std::uint64_t start, std::uint64_t end,
      const pcm::CancelToken& token);
  std::expected<pcm::AudioBuffer, EngineError> formant_pass_constant(
      const fx::FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_start,
      std::uint64_t source_frames, fx::FormantSettings settings, std::uint64_t start,
      std::uint64_t end, const pcm::CancelToken& token);

  // The corrected voice in formant blocks: each chunk widens its range to whole
  // blocks plus the plan's margin (Formant on failure), renders the voice over
  // that (its error unchanged) and shifts the formants of exactly the chunk.
  struct CorrectedFormantContext {
    const fx::FormantPlan* plan = nullptr;
    std::uint64_t recording_frames = 0;
    const fx::FormantSettingsSource* settings = nullptr;
    // The corrected voice over recording frames [e, f).
    ChunkRender render_voice_source;
  };
  std::expected<pcm::AudioBuffer, EngineError> corrected_formant_blocks(
      std::uint64_t start, std::uint64_t end, std::uint64_t block_frames,
      std::uint64_t min_blocks_per_task, std::uint64_t channels,
      const CorrectedFormantContext& context, const pcm::CancelToken& token);

  // The lead and the harmony half of one render as the two branches of one
  // fork-join (the lead on the forking pool thread), or one after the other on
  // this thread when the pool is unavailable (the harmony half then skipped after
  // a lead failure). A lead error wins over a harmony error; a half that throws is
  // Io "audio rendering worker failed".
  using LeadHalf =
      std::function<std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError>()>;
  using HarmonyHalf = std::function<std::expected<void, EngineError>()>;
  std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> render_lead_and_harmony(
      const LeadHalf& lead, const HarmonyHalf& harmony, const pcm::CancelToken& token);

 private:
  std::expected<pcm::AudioBuffer, EngineError> formant_pass(
      const fx::FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_start,
      std::uint64_t source_frames, const fx::FormantSettingsSource& settings, std::uint64_t start,
      std::uint64_t end, const pcm::CancelToken& token);
  std::expected<pcm::AudioBuffer, EngineError> render_chunks(PoolAccess& access,
                                                             const ChunkPlan& plan,
                                                             const ChunkRender& render,
                                                             const pcm::CancelToken& token);

  std::unique_ptr<channel::WorkerPool> pool_;  // written once under pool_once_
  std::once_flag pool_once_;
  std::uint64_t threads_;
  std::uint64_t budget_bytes_;
  // Held by the one outside thread using the pool. A render lets no exception out
  // while holding it, so it never needs a poisoned state.
  std::mutex render_lock_;
};

// The crash text of a pool task.
EngineError render_worker_failed();

}  // namespace ludmark
