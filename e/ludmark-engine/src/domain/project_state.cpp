/*
 * Keeps a project together with its table of audio analyses, compares such states and estimates
 * the memory they hold. The project sits behind a shared pointer and is cloned before a write when
 * another handle shares it, so a holder of the old handle keeps the old content. Comparison uses
 * the same sharing: two states with one project pointer skip the deep comparison. The memory
 * estimate walks the project and the analyses, adding up list and string storage in a saturating
 * total.
 */
#include "ludmark/domain/project_state.h"

#include <filesystem>

#include "base/saturate.h"

namespace ludmark {

// Paths are compared by their components, so "audio//a.wav" equals "audio/a.wav". Nothing is
// looked up on disk.
bool same_asset(const AudioAsset& a, const AudioAsset& b) {
  return a.id == b.id && std::filesystem::path(a.path) == std::filesystem::path(b.path) &&
         a.fingerprint == b.fingerprint && a.sample_rate == b.sample_rate &&
         a.channels == b.channels && a.source_frames == b.source_frames;
}

namespace {

// Sums sizes without ever wrapping.
class Weight {
 public:
  void add(std::uint64_t bytes) noexcept { total_ = base::saturating_add(total_, bytes); }
  // Counts capacity, not size, because reserved room is held too: a capacity of 8 with 16-byte
  // elements adds 128. Storage that the elements own on the heap is not included, so callers walk
  // the list and add it themselves.
  template <class T>
  void add_list(const std::vector<T>& list) noexcept {
    add(base::saturating_mul<std::uint64_t>(list.capacity(), sizeof(T)));
  }
  // A short string stored inside its object still reports a capacity, so the total is an estimate
  // and not an exact figure.
  void add_text(const std::string& text) noexcept { add(text.capacity()); }
  std::uint64_t total() const noexcept { return total_; }

 private:
  std::uint64_t total_ = 0;
};

// The VoiceSpec itself is already counted by the list that holds it. Only the chord and MIDI rules
// add to that here.
void weigh_voice(Weight& w, const pitch::VoiceSpec& voice) {
  if (const auto* chord = std::get_if<pitch::VoiceMode::Chord>(&voice.mode.rule)) {
    w.add_list(chord->progression);
    for (const auto& region : chord->progression) w.add_list(region.chord.intervals);
  } else if (const auto* midi = std::get_if<pitch::VoiceMode::Midi>(&voice.mode.rule)) {
    w.add_list(midi->notes);
  }
}

void weigh_clip(Weight& w, const Clip& clip) {
  w.add_text(clip.name);
  w.add(base::saturating_mul<std::uint64_t>(clip.time_map.size(), sizeof(resample::WarpMarker)));
  if (clip.notes) w.add(clip.notes->retained_bytes());
  w.add_list(clip.note_edits);
  for (const pitch::NoteEdit& edit : clip.note_edits) w.add_list(edit.curve);
  w.add_list(clip.selections);
  w.add_list(clip.note_formants);
  w.add_list(clip.target_regions);
  w.add_list(clip.voices);
  for (const pitch::VoiceSpec& voice : clip.voices) weigh_voice(w, voice);
  if (clip.reference) {
    w.add(sizeof(ReferenceTrack));
    w.add_list(clip.reference->manual);
    if (const auto* midi = std::get_if<ReferenceSource::Midi>(&clip.reference->source.kind)) {
      w.add_text(midi->path);
      w.add_text(midi->fingerprint.sha256);
    }
  }
  if (clip.reference_alignment) {
    w.add(sizeof(pitch::SavedAlignment));
    w.add_list(clip.reference_alignment->matches);
    w.add_list(clip.reference_alignment->unmatched_reference_ids);
  }
}

}  // namespace

// Asset order matters, since assets are paired by index. The size check comes first so that the
// loop never reads past the end of b.
bool same_document(const Project& a, const Project& b) {
  if (a.assets.size() != b.assets.size()) return false;
  for (std::size_t i = 0; i < a.assets.size(); ++i)
    if (!same_asset(a.assets[i], b.assets[i])) return false;
  return a.id == b.id && a.name == b.name && a.tracks == b.tracks && a.render == b.render &&
         a.export_settings == b.export_settings && a.correction == b.correction &&
         a.formant == b.formant && a.tuning == b.tuning;
}

ProjectState::ProjectState() : project_(std::make_shared<Project>()) {}

ProjectState::ProjectState(Project project, AnalysisTable analyses)
    : project_(std::make_shared<Project>(std::move(project))), analyses_(std::move(analyses)) {}

// Call this for every round of edits instead of keeping the reference: once the handle is shared
// again, a write through an old reference would change the project for the other holders as well.
Project& ProjectState::project_mut() {
  // Only this state can copy its own handle while it is being built, so a count
  // of one cannot grow under us.
  if (project_.use_count() != 1) project_ = std::make_shared<Project>(*project_);
  return *project_;
}

bool ProjectState::same_as(const ProjectState& other) const {
  if (project_ != other.project_ && !same_document(*project_, *other.project_)) return false;
  if (analyses_.size() != other.analyses_.size()) return false;
  // Walks both tables in step. The size check above keeps b in range, and the comparison relies on
  // equal tables listing their keys in the same order.
  for (auto a = analyses_.begin(), b = other.analyses_.begin(); a != analyses_.end(); ++a, ++b)
    if (!(a->first == b->first) || a->second != b->second) return false;
  return true;
}

// An asset without an entry in either table gives false, even when both lack it.
bool ProjectState::same_analysis(const ProjectState& other, const AssetId& asset) const {
  auto a = analyses_.find(asset);
  auto b = other.analyses_.find(asset);
  return a != analyses_.end() && b != other.analyses_.end() && a->second == b->second;
}

// The project is counted in full even when it is shared, so adding up two states that share one
// project counts it twice.
std::uint64_t ProjectState::retained_bytes() const noexcept {
  Weight w;
  const Project& p = *project_;
  w.add(sizeof(Project));
  w.add_text(p.name);
  w.add_list(p.assets);
  for (const AudioAsset& asset : p.assets) {
    w.add_text(asset.path);
    w.add_text(asset.fingerprint.sha256);
  }
  w.add_list(p.tracks);
  for (const Track& track : p.tracks) {
    w.add_text(track.name);
    w.add_list(track.clips);
    for (const Clip& clip : track.clips) weigh_clip(w, clip);
  }
  for (const auto& [asset, analysis] : analyses_) {
    w.add(sizeof(AnalysisTable::value_type) + 4 * sizeof(void*));  // the table node
    // An entry without a result still costs its table node, which has been added by now.
    if (!analysis) continue;
    w.add(sizeof(AnalysisResult));
    w.add_text(analysis->fingerprint.sha256);
    w.add_list(analysis->pitch.frames);
    w.add(analysis->notes.retained_bytes());
  }
  return w.total();
}

}  // namespace ludmark
