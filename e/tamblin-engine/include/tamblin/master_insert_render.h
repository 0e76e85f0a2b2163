#pragma once
// The export's render through the master insert: a fresh offline instance of the
// mix-bus plug-in processes the whole export buffer (interleaved stereo) in place,
// latency compensated. The instance comes from an opener so that the VST3 host
// plugs in here.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vst3host/offline_processor.h"
#include "vst3host/offline_render.h"

namespace tamblin {

// Host identity handed to the host for the master insert.
inline constexpr std::string_view kMasterInsertHostId = "tamblin";
inline constexpr std::string_view kMasterInsertHostName = "Tamblin";
inline constexpr std::uint32_t kMasterInsertMaxBlock = 4096;  // frames

inline constexpr std::string_view kMasterInsertUnavailable =
    "the master insert is unavailable in this build";

// Opens the mix-bus plug-in for offline processing at `sample_rate` with blocks
// of at most 4096 frames, restoring `saved_state`; the instance is torn down when
// the pointer is released. Failures are the host error's display text. [worker]
using OfflineInsertOpener =
    std::function<std::expected<std::unique_ptr<vst3host::OfflineProcessor>, std::string>(
        std::uint32_t sample_rate, const std::optional<std::string>& saved_state)>;

// An opener that always answers kMasterInsertUnavailable (a build or test without the
// mix-bus plug-in).
OfflineInsertOpener unavailable_master_insert_opener();

// The program's opener: a fresh offline instance of "Nattle.vst3" beside the program,
// prepared in offline mode at the render rate with blocks of 4096. [worker]
OfflineInsertOpener vst3_master_insert_opener();

// Renders `samples` in place through a fresh instance. "invalid audio
// configuration: expected interleaved stereo" for an odd sample count (before
// anything is opened); otherwise the opener's or the bounce's text. `progress`
// (may be empty) receives export fractions 0.75..0.85. [worker]
std::expected<void, std::string> render_through_master_insert(
    std::span<float> samples, std::uint32_t sample_rate,
    const std::optional<std::string>& saved_state, const vst3host::BounceProgress& progress,
    const OfflineInsertOpener& opener);

}  // namespace tamblin
