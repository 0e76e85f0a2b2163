/*
 * Runs an interleaved stereo buffer through one processor obtained from a caller-supplied opener
 * and reports failure as text. The processor lives for a single render: it is opened with the
 * sample rate and saved state, asked for its latency, used for the bounce and destroyed before the
 * result is returned. The default opener yields the unavailable message, which an empty opener
 * also produces.
 */
#include "tamblin/master_insert_render.h"

#include <atomic>

namespace tamblin {

OfflineInsertOpener unavailable_master_insert_opener() {
  return [](std::uint32_t, const std::optional<std::string>&)
             -> std::expected<std::unique_ptr<vst3host::OfflineProcessor>, std::string> {
    return std::unexpected(std::string(kMasterInsertUnavailable));
  };
}

std::expected<void, std::string> render_through_master_insert(
    std::span<float> samples, std::uint32_t sample_rate,
    const std::optional<std::string>& saved_state, const vst3host::BounceProgress& progress,
    const OfflineInsertOpener& opener) {
  // An odd count cannot split into left/right pairs, so 7 samples fail here before a processor is
  // opened.
  if (samples.size() % 2 != 0) {
    return std::unexpected(vst3host::to_string(
        vst3host::Vst3HostError::InvalidAudioConfiguration{"expected interleaved stereo"}));
  }
  if (!opener) return std::unexpected(std::string(kMasterInsertUnavailable));
  auto instance = opener(sample_rate, saved_state);
  if (!instance) return std::unexpected(std::move(instance.error()));
  std::unique_ptr<vst3host::OfflineProcessor> processor = std::move(*instance);
  const std::uint32_t latency = processor->latency_samples();
  // Both bounce calls need this counter, but its value stays local; callers follow the render
  // through progress.
  std::atomic<std::uint32_t> percent{0};
  auto rendered = progress ? vst3host::bounce_interleaved_with_progress(*processor, samples,
                                                                        latency, percent, progress)
                           : vst3host::bounce_interleaved(*processor, samples, latency, percent);
  processor.reset();  // the instance is torn down before the result is handed on
  if (!rendered) return std::unexpected(vst3host::to_string(rendered.error()));
  return {};
}

}  // namespace tamblin
