#pragma once
// The audio an export starts from: the song's full mix as decoded, or the sum of
// chosen stems at their mixer volumes, optionally cut to a loop. Renders made
// through companion plug-ins are used in place of decoding where they match.
// [worker]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.h"
#include "tamblin/export_request.h"
#include "tamblin/job_worker.h"
#include "tamblin/practice_session.h"

namespace tamblin {

struct ExportPlanEntry {
  std::string path;
  StemKind kind = StemKind::Vocals;
  float gain = 1.0f;  // 0..2
};

struct ExportSource {
  std::shared_ptr<const pcm::AudioBuffer> audio;  // interleaved; may be shared, never edit
  std::uint64_t sourceCount = 0;                  // stems summed, 1 for the full mix
};

// The stems to sum in stem order: "unknown stem: <name>", "Missing <kind> stem",
// "Select at least one available stem".
std::expected<std::vector<ExportPlanEntry>, std::string> plan_stem_export(
    const PracticeSession& session, const ExportRequest& request);

// The bounced render recorded for (kind, path), shared; else the file decoded.
// `bounced` may be null.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, std::string> load_export_input(
    const BouncedSources* bounced, std::uint8_t kind, const std::string& path);

// (first sample, end sample) of the loop in the interleaved buffer; the whole
// buffer without a loop. [any thread]
std::pair<std::uint64_t, std::uint64_t> loop_sample_range(const pcm::AudioBuffer& buffer,
                                                          const std::optional<LoopRegion>& loop);

// The full assembly; `progress` may be null (no stage reports).
std::expected<ExportSource, std::string> assemble_export_source(const PracticeSession& session,
                                                                const ExportRequest& request,
                                                                const BouncedSources* bounced,
                                                                ProgressSink* progress);

}  // namespace tamblin
