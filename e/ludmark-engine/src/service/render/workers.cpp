/*
 * Splits a render into block-aligned chunks, runs them on a thread pool and joins the results in
 * order. The effect passes all go through render_blocks, which plans the chunks, checks the memory
 * budget and asks acquire for the pool. When any of these says no, the same callback renders the
 * whole range on the calling thread, so a callback must give matching audio for a range however it
 * is divided. render_lead_and_harmony uses the same pool to run two different jobs side by side.
 * One lock lets a single outside render hold the pool at a time.
 */
#include "ludmark/service/render/workers.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace ludmark {

EngineError render_worker_failed() {
  return EngineError(IoError::from_message("audio rendering worker failed"));
}

// Gives the frame where chunk i begins, which is also where chunk i - 1 ends. The outer edges are
// the exact start and end; inner ones fall on block multiples. For 250-1050 with blocks of 100 and
// 4 tasks, the edges are 250, 400, 600, 800 and 1050.
std::uint64_t ChunkPlan::boundary(std::uint64_t i) const noexcept {
  if (i == 0) return start;
  // Also keeps a plan with zero tasks away from the division below.
  if (i >= tasks) return end;
  // The product is formed in 128 bits so that it cannot overflow before the division.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(i) * block_count / tasks;
  return (first_block + static_cast<std::uint64_t>(scaled)) * block_frames;
}

// Counts the blocks the range touches, partial ones included, and derives the number of tasks. The
// result can be 0 or 1 for a short range, which render_blocks takes as not worth splitting. end
// must not lie below start, as the block count is an unsigned difference.
std::optional<ChunkPlan> plan_chunks(std::uint64_t start, std::uint64_t end,
                                     std::uint64_t block_frames, std::uint64_t min_per_task,
                                     std::uint64_t threads) noexcept {
  if (end == start || block_frames == 0) return std::nullopt;
  ChunkPlan plan;
  plan.start = start;
  plan.end = end;
  plan.block_frames = block_frames;
  plan.first_block = start / block_frames;
  // Rounds up through the remainder rather than by adding block_frames - 1, which could overflow
  // near the top of the range.
  const std::uint64_t end_blocks = end / block_frames + (end % block_frames != 0 ? 1 : 0);
  plan.block_count = end_blocks - plan.first_block;
  const std::uint64_t per_task = std::max<std::uint64_t>(min_per_task, 1);
  const unsigned __int128 twice = static_cast<unsigned __int128>(threads) * 2;
  const std::uint64_t by_blocks = plan.block_count / per_task;
  // At most two tasks per thread, and no more than the blocks allow. With 9 blocks, at least 2 per
  // task and 4 threads, the limits are 8 and 4, so 4 tasks result. As tasks stay at or below the
  // block count, no chunk is empty.
  plan.tasks = twice < by_blocks ? static_cast<std::uint64_t>(twice) : by_blocks;
  return plan;
}

// Stores the limits only; the threads are started by the first acquire that wants them.
RenderWorkers::RenderWorkers(std::uint64_t threads, std::uint64_t budget_bytes)
    : threads_(threads), budget_bytes_(budget_bytes) {}

std::uint64_t RenderWorkers::machine_threads() noexcept {
  const unsigned hw = std::thread::hardware_concurrency();
  // The standard library reports 0 when the thread count is unknown, so one thread is assumed.
  if (hw == 0) return 1;
  return std::min<std::uint64_t>(hw, kMaxRenderThreads);
}

// Hands out the pool without waiting for another render to finish. The caller must check the kind
// first, and must keep the returned access alive while it uses the pool, since a Locked access
// owns the lock.
PoolAccess RenderWorkers::acquire() {
  PoolAccess access;
  if (threads_ < 2) return access;
  // Threads that arrive together wait here for one creation attempt and then share its outcome.
  std::call_once(pool_once_, [&] {
    auto pool = channel::WorkerPool::create(threads_, "pitch-render-");
    if (pool) pool_ = std::move(*pool);  // a failed start is final: renders stay serial
  });
  if (!pool_) return access;
  access.pool_ = pool_.get();
  // A pool thread asking again is part of a render already under way. It goes in without the lock,
  // because trying to take it would fail while the outer render holds it and the nested work would
  // turn serial.
  if (pool_->owns_current_thread()) {
    access.kind_ = PoolAccess::Kind::Inside;
    return access;
  }
  // If another render has the pool, this one gives up at once and runs on its own thread instead
  // of queueing.
  std::unique_lock<std::mutex> guard(render_lock_, std::try_to_lock);
  if (!guard.owns_lock()) {
    access.pool_ = nullptr;
    return access;
  }
  access.kind_ = PoolAccess::Kind::Locked;
  access.guard_ = std::move(guard);
  return access;
}

std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::render_chunks(
    PoolAccess& access, const ChunkPlan& plan, const ChunkRender& render,
    const pcm::CancelToken& token) {
  using Result = std::expected<pcm::AudioBuffer, EngineError>;
  std::vector<Result> results = access.pool()->map<Result>(plan.tasks, [&](std::uint64_t i) {
    // An exception from the callback becomes an ordinary error result here, so it does not travel
    // through the pool.
    try {
      return render(plan.boundary(i), plan.boundary(i + 1));
    } catch (...) {
      return Result(std::unexpected(render_worker_failed()));
    }
  });
  // Results are in chunk order, so when several fail, the error reported is that of the earliest
  // range, not the first in time.
  for (auto& r : results)
    if (!r) return std::unexpected(std::move(r.error()));
  // Checked before the splice so that a cancelled render does not pay for joining its chunks.
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  std::vector<pcm::SplicePiece> pieces;
  pieces.reserve(results.size());
  for (auto& r : results) pieces.emplace_back(std::move(*r));
  auto joined = pcm::AudioBuffer::splice_regions(std::move(pieces));
  if (!joined) return std::unexpected(EngineError(joined.error()));
  return std::move(*joined);
}

std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::render_blocks(
    const BlockRender& spec, const ChunkRender& render, const pcm::CancelToken& token) {
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (auto plan =
          plan_chunks(spec.start, spec.end, spec.block_frames, spec.min_blocks_per_task, threads_);
      plan && plan->tasks >= 2) {
    // Estimates the size of the output as 8 bytes per sample, in 128 bits to avoid overflow: two
    // channels of 48000 frames come to 768000 bytes. Above the budget the range is rendered in one
    // call.
    const unsigned __int128 bytes =
        static_cast<unsigned __int128>(8) * spec.channels * (spec.end - spec.start);
    if (bytes <= budget_bytes_) {
      PoolAccess access = acquire();
      if (access.kind() != PoolAccess::Kind::Unavailable)
        return render_chunks(access, *plan, render, token);
    }
  }
  return render(spec.start, spec.end);
}

std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::stretch_selection(
    const resample::WsolaProfile& profile, const resample::StretchPlan& plan,
    const pcm::AudioBuffer& source, std::uint64_t source_offset, const pcm::CancelToken& token) {
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  // The binding is made once and shared by all chunks. It may live on this stack frame because
  // render_blocks returns only after the chunks are done.
  auto bound = resample::StretchRenderSource::bind(profile, plan, source, source_offset);
  if (!bound) return std::unexpected(EngineError(bound.error()));
  const resample::FrameSpan selection = plan.selection();
  BlockRender spec;
  spec.start = selection.start;
  spec.end = selection.end;
  // Blocks are a whole number of stretch windows long, so inner chunk edges fall on multiples of
  // the window length.
  spec.block_frames = kStretchBlockWindows * profile.window_len;
  spec.min_blocks_per_task = kStretchMinBlocksPerTask;
  spec.channels = source.channels();
  const resample::StretchRenderSource& src = *bound;
  return render_blocks(
      spec,
      [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
        auto out = src.render(a, b, token);
        if (!out) return std::unexpected(EngineError(out.error()));
        return std::move(*out);
      },
      token);
}

// Passes its arguments straight to render_blocks; the voice callback may be called from several
// pool threads at once.
std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::voice_stem_blocks(
    std::uint64_t start, std::uint64_t end, std::uint64_t block_frames,
    std::uint64_t min_blocks_per_task, std::uint64_t channels, const ChunkRender& voice,
    const pcm::CancelToken& token) {
  return render_blocks({start, end, block_frames, min_blocks_per_task, channels}, voice, token);
}

std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::formant_pass(
    const fx::FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_start,
    std::uint64_t source_frames, const fx::FormantSettingsSource& settings, std::uint64_t start,
    std::uint64_t end, const pcm::CancelToken& token) {
  auto block = plan.block_frames();
  if (!block) return std::unexpected(EngineError(block.error()));
  // With at least 2 blocks per task, a split needs 4 or more blocks. Each chunk reads the same
  // full source buffer and differs only in the output range it asks for.
  return render_blocks(
      {start, end, *block, 2, source.channels()},
      [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
        auto out = plan.apply(source, source_start, source_frames, a, b, settings, token);
        if (!out) return std::unexpected(EngineError(out.error()));
        return std::move(*out);
      },
      token);
}

std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::formant_pass_segments(
    const fx::FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_start,
    std::uint64_t source_frames, std::vector<fx::NoteFormantSpan> segments,
    fx::FormantSettings fallback, std::uint64_t start, std::uint64_t end,
    const pcm::CancelToken& token) {
  // The settings object is a local that the chunks use by reference, which holds because
  // formant_pass finishes before it goes out of scope.
  const auto settings = fx::FormantSettingsSource::per_note(std::move(segments), fallback);
  return formant_pass(plan, source, source_start, source_frames, settings, start, end, token);
}

std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::formant_pass_constant(
    const fx::FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_start,
    std::uint64_t source_frames, fx::FormantSettings settings, std::uint64_t start,
    std::uint64_t end, const pcm::CancelToken& token) {
  const auto constant = fx::FormantSettingsSource::constant(settings);
  return formant_pass(plan, source, source_start, source_frames, constant, start, end, token);
}

// Unlike formant_pass, there is no ready source buffer: each chunk renders the voice it needs and
// then applies the formants to it. render_voice_source can therefore run on several threads at
// once.
std::expected<pcm::AudioBuffer, EngineError> RenderWorkers::corrected_formant_blocks(
    std::uint64_t start, std::uint64_t end, std::uint64_t block_frames,
    std::uint64_t min_blocks_per_task, std::uint64_t channels,
    const CorrectedFormantContext& context, const pcm::CancelToken& token) {
  const fx::FormantPlan& plan = *context.plan;
  return render_blocks(
      {start, end, block_frames, min_blocks_per_task, channels},
      [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
        // Output a to b depends on voice frames around it, so the wider reach is rendered.
        // Neighbouring chunks may render the same frames twice, which keeps them independent of
        // each other.
        auto reach =
            fx::FormantPlan::affected_range(plan.geometry(), context.recording_frames, a, b);
        if (!reach) return std::unexpected(EngineError(reach.error()));
        auto voice = context.render_voice_source(reach->first, reach->second);
        if (!voice) return std::unexpected(std::move(voice.error()));
        auto out = plan.apply(*voice, reach->first, context.recording_frames, a, b,
                              *context.settings, token);
        if (!out) return std::unexpected(EngineError(out.error()));
        return std::move(*out);
      },
      token);
}

// Runs both halves at once when the pool is free, otherwise lead and then harmony. The lead's
// buffer is the return value; harmony reports only success or an error. If both fail, the lead's
// error is returned on either route.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError>
RenderWorkers::render_lead_and_harmony(const LeadHalf& lead, const HarmonyHalf& harmony,
                                       const pcm::CancelToken& token) {
  using LeadResult = std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError>;
  using HarmonyResult = std::expected<void, EngineError>;
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  auto run_lead = [&]() -> LeadResult {
    try {
      return lead();
    } catch (...) {
      return std::unexpected(render_worker_failed());
    }
  };
  auto run_harmony = [&]() -> HarmonyResult {
    try {
      return harmony();
    } catch (...) {
      return std::unexpected(render_worker_failed());
    }
  };
  PoolAccess access = acquire();
  if (access.kind() == PoolAccess::Kind::Unavailable) {
    auto lead_result = run_lead();
    // In the serial route a failed lead skips harmony altogether, while in the parallel one
    // harmony has been started regardless.
    if (!lead_result) return lead_result;
    if (auto h = run_harmony(); !h) return std::unexpected(std::move(h.error()));
    return lead_result;
  }
  // Optionals hold the results because the joined callbacks return nothing; both are filled once
  // join returns, so they can be read without a check.
  std::optional<LeadResult> lead_result;
  std::optional<HarmonyResult> harmony_result;
  access.pool()->join([&] { lead_result.emplace(run_lead()); },
                      [&] { harmony_result.emplace(run_harmony()); });
  if (!*lead_result) return std::move(*lead_result);
  if (!*harmony_result) return std::unexpected(std::move(harmony_result->error()));
  return std::move(*lead_result);
}

}  // namespace ludmark
