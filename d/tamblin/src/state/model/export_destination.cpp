/*
 * Turns the export dialog's choice into a worker job by asking for a destination first and packing
 * the job afterwards. One test decides between MP3 and WAV, and its answer picks the dialog's
 * filter, the proposed file name and the format written into the options, so the three agree.
 * Speed, pitch and loop region come from the session; whatever the incoming request holds for them
 * is ignored.
 */
#include "state/model/export_destination.h"

#include <memory>

#include "base/utf8.h"

namespace tamblin::app {
namespace {

constexpr std::string_view kWav[] = {"wav"};
constexpr std::string_view kMp3[] = {"mp3"};
constexpr std::string_view kFallbackStem = "tamblin-mix";

// A request without a format, or with one that does not parse as MP3, counts as WAV.
bool asks_mp3(const ExportRequest& chosen) {
  return chosen.format && parse_audio_export_format(*chosen.format) == AudioExportFormat::Mp3;
}

}  // namespace

std::string proposed_export_stem(std::string_view name) {
  // Cuts at the last dot: "song.live.wav" gives "song.live", while ".wav" has its dot at 0 and
  // stays whole.
  const std::size_t dot = name.rfind('.');
  std::string_view stem = name;
  if (dot != std::string_view::npos && dot != 0) stem = name.substr(0, dot);
  if (stem.empty() || !base::is_valid_utf8(stem)) return std::string(kFallbackStem);
  return std::string(stem);
}

std::string proposed_export_name(std::string_view display_name, bool mp3) {
  return proposed_export_stem(display_name) + " - Tamblin." + (mp3 ? "mp3" : "wav");
}

editor::FileFilter export_file_filter(bool mp3) {
  return mp3 ? editor::FileFilter{"MP3", kMp3} : editor::FileFilter{"WAV", kWav};
}

std::vector<std::string> export_stem_names(std::span<const StemKind> stems) {
  std::vector<std::string> names;
  names.reserve(stems.size());
  for (StemKind kind : stems) names.emplace_back(stem_kind_name(kind));
  return names;
}

ExportRequest export_options(const ExportRequest& chosen, const PracticeSession& session) {
  ExportRequest out;
  out.includeStems = chosen.includeStems;
  out.format = asks_mp3(chosen) ? "mp3" : "wav";
  out.speedFactor = session.speedFactor;
  out.pitchShift = session.pitchShift;
  out.loopRegion = session.loopRegion;
  out.trimToLoop = chosen.trimToLoop;
  return out;
}

std::optional<ExportJob> prepare_export_job(const SaveFileDialog& save, std::string_view title,
                                            const PracticeSession& session,
                                            const ExportRequest& chosen, JobTicket ticket) {
  const bool mp3 = asks_mp3(chosen);
  const editor::FileFilter filter = export_file_filter(mp3);
  auto path = save(title, std::span(&filter, 1),
                   proposed_export_name(session_display_name(session), mp3));
  // Cancelling ends here, before the options are built or the session goes into a job.
  if (!path) return std::nullopt;
  return ExportJob{ticket, session,
                   std::make_shared<const ExportRequest>(export_options(chosen, session)),
                   std::move(*path), nullptr};
}

}  // namespace tamblin::app
