/*
 * Supplies small scores and presets to the view tests and finds what a frame drew by its
 * accessible label. Notes are numbered from 1 in list order, which lets a test select them by
 * position. ViewFixture owns the session and presets, while its view only points at them, so
 * refresh() has to follow a change to either. The nodes found belong to the frame output and must
 * not be used after it is gone.
 */
#pragma once
// The melody editor's views in the studio kit's frame runner: a WorkspaceView built by
// hand over a score the fixture owns, and queries of the frame's accessibility tree.

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "brisquel/domain/preset_manifest.h"
#include "brisquel/domain/score_session.h"
#include "state/editor/editor_state.h"
#include "support/studio_frame.h"
#include "ui/accessibility.h"

namespace brisquel::views::testing {

struct NoteSpec {
  double start;
  double end;
  std::uint8_t pitch;
};

// The source length is 8 s whatever the notes are, and a tempo of nullopt makes a score without
// one.
inline SingleTrackScore make_score(std::initializer_list<NoteSpec> notes,
                                   std::optional<double> tempo = 120.0) {
  SingleTrackScore s;
  s.tempoBpm = tempo;
  s.sourceDurationS = 8.0;
  s.transcriptionVersion = "test";
  std::uint64_t id = 0;
  for (const NoteSpec& n : notes) {
    MidiNote m;
    m.id = ++id;
    m.startS = n.start;
    m.endS = n.end;
    m.midiPitch = n.pitch;
    m.velocity = 90;
    s.notes.push_back(m);
  }
  return s;
}

inline Manifest two_presets() {
  Manifest m;
  m.defaultId = "piano";
  ManifestPreset a;
  a.id = "piano";
  a.name = "Grand";
  a.category = "piano";
  a.localizedNames["de"] = "Flügel";
  ManifestPreset b;
  b.id = "lead";
  b.name = "Lead";
  b.category = "synth";
  // A German name of spaces only, beside a real one in the first preset, gives views both cases to
  // handle.
  b.localizedNames["de"] = "  ";
  m.presets = {a, b};
  return m;
}

// A view with an optional score; the score and presets live in the fixture.
struct ViewFixture {
  std::optional<ScoreSession> session;
  Manifest presets = two_presets();
  editor::WorkspaceView view;

  explicit ViewFixture(std::optional<SingleTrackScore> score = std::nullopt) {
    if (score) session.emplace(std::move(*score));
    refresh();
  }
  // The view points into this object's own members, so a copied or moved fixture needs this call
  // again. The preset list must not be empty, since its first entry is taken.
  void refresh() {
    view.score = session ? &*session : nullptr;
    view.score_state = session ? 0 : 2;
    view.has_notes = session && !session->score().notes.empty();
    view.preset_catalog = &presets;
    view.preset = &presets.presets[0];
  }
};

// A frame without an accessibility tree gives an empty list, and nodes without a label are
// skipped.
inline std::vector<const ui::AccessNode*> nodes_labelled(const ui::FrameOutput& out,
                                                         std::string_view label) {
  std::vector<const ui::AccessNode*> found;
  if (!out.accessibility) return found;
  for (const ui::AccessNode& n : out.accessibility->nodes)
    if (n.label && *n.label == label) found.push_back(&n);
  return found;
}

// With duplicate labels the first node in tree order wins; null means that none was drawn.
inline const ui::AccessNode* node_labelled(const ui::FrameOutput& out, std::string_view label) {
  const auto found = nodes_labelled(out, label);
  return found.empty() ? nullptr : found.front();
}

}  // namespace brisquel::views::testing
