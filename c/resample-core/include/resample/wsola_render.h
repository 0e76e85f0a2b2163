#pragma once
// WSOLA rendering of a StretchPlan into PCM. Copy windows are copied; stretched
// windows are assembled from 12 ms grains whose source positions a similarity
// search picks, in blocks of 24 grains. The blocks of a window form one chain
// (each continues the grains of the one before), so a range inside a window
// searches the blocks before it too and equals the same frames of a whole
// render bit for bit. Reads the plan, profile and source only: calls for
// different ranges may run on different worker threads at once. [worker]

#include <cstdint>
#include <vector>

#include "pcm/audio_buffer.h"
#include "resample/stretch_cancel.h"
#include "resample/stretch_error.h"
#include "resample/stretch_plan.h"
#include "resample/stretch_source.h"
#include "resample/wsola_profile.h"

namespace resample {

// Grains per search block.
inline constexpr std::uint64_t kGrainsPerBlock = 24;

// The searched source positions of one block of a stretched window.
struct GrainBlock {
  std::uint64_t first_grain = 0;       // 24·b - 3 for b > 0 (three grains of run-in), else 0
  std::vector<std::uint64_t> offsets;  // source frame of each grain from first_grain on
  std::vector<double> fractions;       // and the fraction of a frame after it (-0.5 .. 0.5)

  // The grain signal at output offset i of the window (counted from its
  // render_start); i must lie in a slot this block holds. [worker]
  StereoFrame sample_at(const WsolaProfile& profile, const StretchSourceView& view,
                        const StretchWindow& window, std::uint64_t offset) const noexcept;

  friend bool operator==(const GrainBlock&, const GrainBlock&) = default;
};

// Output frames [start, end) of `plan` (within its selection, else RenderRange),
// in the layout, order and rate of the source. SourceFormat when the view's rate
// is not the plan's or the view misses the plan's support; Capacity when the
// output does not fit; Cancelled before rendering, at every grain and every 4096
// copied frames. [worker]
StretchResult<pcm::AudioBuffer> render_stretch_plan(const WsolaProfile& profile,
                                                    const StretchPlan& plan, std::uint64_t start,
                                                    std::uint64_t end,
                                                    const StretchSourceView& view,
                                                    StretchCancel cancel = {});

// Block `block` of the stretched window's grain chain, searched from the
// window's first grain on. Cancelled at every grain. [worker]
StretchResult<GrainBlock> search_grain_block(const WsolaProfile& profile,
                                             const StretchSourceView& view,
                                             const StretchWindow& window, std::uint64_t block,
                                             StretchCancel cancel = {});

// Source frame actually read for position p of a stretched window: positions at
// or past source_end fold back into the window's own source span.
std::uint64_t mirrored_position(const StretchWindow& window, std::uint64_t p) noexcept;

// Score of candidate source frame `candidate` for a grain whose reference (the
// previous grain's continuation) starts at `reference` + `reference_fraction`:
// waveform similarity over N frames sampled every `step`, minus
// 0.035·(|candidate - nominal| / R)².
double grain_similarity(const WsolaProfile& profile, const StretchSourceView& view,
                        const StretchWindow& window, std::uint64_t reference, std::uint64_t nominal,
                        std::uint64_t candidate, std::uint64_t step,
                        double reference_fraction = 0.0) noexcept;

}  // namespace resample
