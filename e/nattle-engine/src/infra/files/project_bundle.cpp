/*
 * Saves a project record as a bundle, opens one again, and tells whether two records differ.
 * Saving checks the tracks, fills a ProjectDocument and hands it to the bundle writer with one
 * SampleReader per track; opening decodes and checks the document first, then streams each track
 * through a SampleSink. Either way a CancelWatch stands between the audio streams and the caller's
 * progress cell, so that a stop comes back as FailureKind::Cancelled and not as a read or write
 * failure.
 */
#include "nattle/infra/project_bundle.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "nattle/infra/sample_stream.h"
#include "nattle/model/project_documents.h"
#include "project/bundle/bundle_reader.h"
#include "project/bundle/bundle_writer.h"

namespace nattle {

namespace bundle = project::bundle;

namespace {

// save_project writes under these entry names and open_project looks for the same ones, so after
// changing a name, bundles saved under the old one fail to open with FailureKind::Project.
constexpr std::string_view kSourceEntry = "audio/source.f32";
constexpr std::string_view kReferenceEntry = "audio/reference.f32";
constexpr std::string_view kAudioMediaType = "audio/x-interleaved-stereo-f32le";

// The track must not be null, since it is dereferenced here. Rate and frame count come from the
// audio itself.
bundle::Audio audio_of(const ProjectTrack& track) {
  return {track.name, track.track->rate(), track.track->frames()};
}

std::optional<bundle::Passage> document_passage(const std::optional<Passage>& passage) {
  if (!passage) return std::nullopt;
  return bundle::Passage{passage->start, passage->end, passage->loudness};
}

// Two absent passages are equal, and an absent one differs from a present one. Present passages
// are compared with ==, without a tolerance.
bool same_passage(const std::optional<Passage>& a, const std::optional<Passage>& b) {
  if (!a || !b) return !a && !b;
  return a->start == b->start && a->end == b->end && a->loudness == b->loudness;
}

// Compares the track handles with their own ==; nothing here walks the samples.
bool same_track(const ProjectTrack& a, const ProjectTrack& b) {
  return a.name == b.name && a.track == b.track;
}

// Tells the cell and remembers whether the answer was "stop", so that a failure
// of the bundle layer can be told apart from a cancel.
struct CancelWatch {
  ProgressCell& cell;
  ProgressThrottle& throttle;
  // Stays true once set, so later callbacks keep answering false even if the cell no longer asks
  // to stop.
  bool cancelled = false;

  // The callback holds a pointer to this watch, so the watch must stay in place until the last
  // reader or sink using the callback is done.
  ProgressCallback callback(std::function<float(float)> mapping) {
    return [this, mapping = std::move(mapping)](float fraction) {
      if (report_progress(cell, throttle, mapping(fraction))) cancelled = true;
      return !cancelled;
    };
  }
};

std::expected<SharedTrack, FailureKind> read_track(const bundle::BundleSpec& spec,
                                                   const std::filesystem::path& path,
                                                   const bundle::BundleManifest& manifest,
                                                   std::string_view entry,
                                                   const bundle::Audio& audio,
                                                   ProgressCallback progress, CancelWatch& watch) {
  // If several assets carry the name, the last one is used.
  const bundle::AssetManifest* declared = nullptr;
  for (const auto& asset : manifest.assets) {
    if (asset.entry == entry) declared = &asset;
  }
  // A stereo frame takes 8 bytes, two 4-byte floats, so 48000 frames must be declared as 384000
  // bytes. Dividing the size avoids the overflow that multiplying the frame count could bring, and
  // a count that passes can be doubled below without wrapping.
  if (declared == nullptr || declared->mediaType != kAudioMediaType ||
      declared->sizeBytes / 8 != audio.frames || declared->sizeBytes % 8 != 0)
    return std::unexpected(FailureKind::Project);
  SampleSink sink(audio.frames * 2, std::move(progress));
  auto read = bundle::read_bundle_asset(
      spec, path, manifest, entry,
      [&](std::span<const std::byte> bytes) { return sink.write(bytes); });
  // A cancel arrives here as a failed read like any other, so the watch is asked which of the two
  // it was.
  if (!read)
    return std::unexpected(watch.cancelled ? FailureKind::Cancelled : FailureKind::Project);
  return std::move(sink).finish_track(audio.rate);
}

}  // namespace

std::expected<std::filesystem::path, FailureKind> save_project(const std::filesystem::path& target,
                                                               const ProjectRecord& record,
                                                               ProgressCell& cell,
                                                               ProgressThrottle& throttle) {
  if (!record.source.track || (record.reference && !record.reference->track))
    return std::unexpected(FailureKind::Project);
  ProjectDocument document;
  document.product = std::string(kProductId);
  document.schemaVersion = 1;
  document.source = audio_of(record.source);
  if (record.reference) document.reference = audio_of(*record.reference);
  document.program = record.program;
  document.timeline = {record.position, record.repeat, document_passage(record.selection)};
  // Checked before the writer is called, so an invalid document never reaches the target.
  if (!document.is_valid()) return std::unexpected(FailureKind::Project);

  // The writer reads each asset twice: it hashes them in declaration order, then
  // stores them in entry-name order (reference before source). Reader i of n
  // reports pass i of 2n, and with a reference the two store stretches are
  // swapped, so the progress rises through 0.25, 0.5, 0.75 and 1.
  CancelWatch watch{cell, throttle};
  const std::uint64_t passes = record.reference ? 4 : 2;
  std::vector<bundle::AssetSource> assets;
  auto declare = [&](std::string_view entry, std::string_view original, const SharedTrack& track,
                     std::uint64_t pass, float store_shift) {
    // With two tracks the source stores at 0.5 to 0.75, moved up to 0.75 to 1, and the reference
    // at 0.75 to 1, moved down to 0.5 to 0.75. Values up to 0.5 belong to hashing and stay as they
    // are; the reference's hash pass ends at exactly 0.5, hence the strict comparison.
    auto mapping = [store_shift](float f) { return f > 0.5f ? f + store_shift : f; };
    assets.push_back({std::string(entry), std::string(original), std::string(kAudioMediaType),
                      std::make_unique<SampleReader>(TrackAudio::shared_samples(track),
                                                     watch.callback(mapping), pass, passes)});
  };
  const bool two = record.reference.has_value();
  // The order of these calls is the hashing order and must agree with the pass numbers 0 and 1, or
  // the progress would jump back.
  declare(kSourceEntry, "source.f32", record.source.track, 0, two ? 0.25f : 0.0f);
  if (two) declare(kReferenceEntry, "reference.f32", record.reference->track, 1, -0.25f);

  auto written = bundle::write_bundle(
      project_bundle_spec(), target, [&] { return encode_project_document(document); },
      std::move(assets));
  if (!written)
    return std::unexpected(watch.cancelled ? FailureKind::Cancelled : FailureKind::Write);
  return *written;
}

// The mapping places this function's own progress, 0 to 1, on the caller's scale. A failure at any
// step drops what was read so far; no partly filled record is returned.
std::expected<ProjectRecord, FailureKind> open_project(const std::filesystem::path& path,
                                                       ProgressCell& cell,
                                                       ProgressThrottle& throttle,
                                                       const std::function<float(float)>& mapping) {
  const bundle::BundleSpec spec = project_bundle_spec();
  auto opened = bundle::read_bundle(spec, path);
  if (!opened) return std::unexpected(FailureKind::Project);
  auto document = decode_project_document(opened->document);
  if (!document || !document->is_valid()) return std::unexpected(FailureKind::Project);
  const bool has_reference = document->reference.has_value();
  // The count must match exactly: an extra asset is refused, and so is a reference that the
  // document names but the bundle lacks.
  if (opened->manifest.assets.size() != (has_reference ? 2u : 1u))
    return std::unexpected(FailureKind::Project);

  CancelWatch watch{cell, throttle};
  // With a reference each track gets half of the range: halfway through the source is 0.25,
  // halfway through the reference 0.75.
  const float share = has_reference ? 0.5f : 1.0f;
  auto source =
      read_track(spec, path, opened->manifest, kSourceEntry, document->source,
                 watch.callback([&mapping, share](float f) { return mapping(share * f); }), watch);
  if (!source) return std::unexpected(source.error());

  ProjectRecord record;
  record.source = {document->source.name, std::move(*source)};
  if (has_reference) {
    auto reference =
        read_track(spec, path, opened->manifest, kReferenceEntry, *document->reference,
                   watch.callback([&mapping](float f) { return mapping(0.5f + 0.5f * f); }), watch);
    if (!reference) return std::unexpected(reference.error());
    record.reference = ProjectTrack{document->reference->name, std::move(*reference)};
  }
  if (const auto& selection = document->timeline.selection)
    record.selection = Passage{selection->start, selection->end, selection->loudness};
  record.position = document->timeline.position;
  record.repeat = document->timeline.repeat;
  record.program = document->program;
  return record;
}

bool project_has_changes(const ProjectRecord& saved, const ProjectRecord& current) {
  const Program& a = saved.program;
  const Program& b = current.program;
  // The playback position is left out, so records that differ only in position count as unchanged.
  // The references are dereferenced only after both are known to be present.
  const bool same = a.morph == b.morph && a.scenes == b.scenes && a.selected == b.selected &&
                    saved.repeat == current.repeat &&
                    same_passage(saved.selection, current.selection) &&
                    same_track(saved.source, current.source) &&
                    saved.reference.has_value() == current.reference.has_value() &&
                    (!saved.reference || same_track(*saved.reference, *current.reference));
  return !same;
}

}  // namespace nattle
