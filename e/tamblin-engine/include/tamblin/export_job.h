#pragma once
// The export job: what the user hears (full mix or chosen stems, optionally cut to
// the loop, with master volume, speed, pitch and master insert) written as 16-bit
// WAV or MP3 through a ".wendra-export-" temporary file that is flushed and moved
// over the target. The target is either untouched or completely replaced. [worker]

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tamblin/export_request.h"
#include "tamblin/job_worker.h"
#include "tamblin/master_insert_render.h"
#include "tamblin/practice_session.h"

namespace tamblin {

// Format text if not blank, else the path's extension, else "wav"; "export format
// must be wav or mp3" for anything else. [any thread]
std::expected<ExportAudioFormat, std::string> resolve_export_format(
    const std::filesystem::path& output_path, const std::optional<std::string>& format_text);

// "Choose another file to avoid overwriting source audio" when the existing target
// is the song or one of its stem files.
std::expected<void, std::string> guard_source_overwrite(const PracticeSession& session,
                                                        const std::filesystem::path& output_path);

// The export steps; `bounced` and `progress` may be null. The result's ticket is
// the progress sink's (default without one).
std::expected<ExportedEvent, std::string> run_export(const PracticeSession& session,
                                                     const ExportRequest& request,
                                                     const std::filesystem::path& output_path,
                                                     const BouncedSources* bounced,
                                                     ProgressSink* progress,
                                                     const OfflineInsertOpener& master_insert);

// The synchronous twin used by the command line: no progress, no bounced sources.
std::expected<ExportedEvent, std::string> export_mix_blocking(
    const PracticeSession& session, const ExportRequest& request,
    const std::filesystem::path& output_path,
    const OfflineInsertOpener& master_insert = vst3_master_insert_opener());

// The worker's export case. [worker]
ExportJobHandler make_export_job_handler(
    OfflineInsertOpener master_insert = vst3_master_insert_opener());

// durationMs of an interleaved buffer: frames / rate * 1000 truncated, saturated;
// 0 without channels or rate. [any thread]
std::uint64_t export_duration_ms(const pcm::AudioBuffer& audio) noexcept;

}  // namespace tamblin
