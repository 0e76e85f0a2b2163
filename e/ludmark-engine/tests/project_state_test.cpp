// Project states: copy on write of the document, comparison by fields and by
// analysis identity, and the memory weight.

#include "ludmark/domain/project_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ludmark::AnalysisResult;
using ludmark::AssetId;
using ludmark::ProjectState;

// Each call builds a separate document with equal fields, which the same_as tests below depend on:
// a random identifier set here would make two calls compare unequal.
ludmark::Project project() {
  ludmark::Project p;
  p.name = "song";
  ludmark::AudioAsset a;
  a.id = AssetId{base::Uuid{1, 1}};
  a.path = "/takes/lead.wav";
  p.assets.push_back(a);
  ludmark::Track t;
  t.name = "lead";
  p.tracks.push_back(t);
  return p;
}

TEST(ProjectState, ProjectMutEditsAnUnsharedDocumentInPlaceAndClonesASharedOne) {
  ProjectState state(project());
  // The address of the document reveals a clone: an edit in place keeps it, a copy moves to
  // another one.
  const ludmark::Project* before = &state.project();
  state.project_mut().name = "renamed";
  EXPECT_EQ(&state.project(), before);
  EXPECT_EQ(state.project().name, "renamed");

  // Copying a state shares its document, so the next project_mut through either copy has to clone
  // first or the edit would show in both.
  ProjectState shared = state;
  shared.project_mut().name = "copy";
  EXPECT_NE(&shared.project(), before);
  EXPECT_EQ(state.project().name, "renamed");
  EXPECT_EQ(shared.project().name, "copy");
}

TEST(ProjectState, SameAsComparesFieldsAndAnalysisHandles) {
  const AssetId asset{base::Uuid{1, 1}};
  auto analysis = std::make_shared<const AnalysisResult>();
  ludmark::AnalysisTable table{{asset, analysis}};
  ProjectState a(project(), table);
  ProjectState b(project(), table);  // another handle, equal document
  EXPECT_TRUE(a.same_as(b));
  EXPECT_TRUE(a.same_analysis(b, asset));

  // The analysis has equal content but sits behind another pointer, and that alone makes the
  // states differ.
  ProjectState equal_copy(project(), {{asset, std::make_shared<const AnalysisResult>(*analysis)}});
  EXPECT_FALSE(a.same_as(equal_copy));
  EXPECT_FALSE(a.same_analysis(equal_copy, asset));
  // Neither table holds this asset, and two absent analyses do not count as the same one.
  EXPECT_FALSE(a.same_analysis(b, AssetId{base::Uuid{2, 2}}));
  EXPECT_FALSE(a.same_as(ProjectState(project())));

  ProjectState other_path = b;
  other_path.project_mut().assets[0].path = "/takes//lead.wav";  // the same components
  EXPECT_TRUE(a.same_as(other_path));
  other_path.project_mut().assets[0].path = "/takes/lead2.wav";
  EXPECT_FALSE(a.same_as(other_path));

  ProjectState nan_gain = b;
  nan_gain.project_mut().tracks[0].gain_db = std::nanf("");
  // Building a state from the bare project gives it its own document, so the fields are really
  // compared and NaN fails.
  EXPECT_FALSE(ProjectState(nan_gain.project()).same_as(nan_gain)) << "a NaN equals nothing";
  EXPECT_TRUE(ProjectState(nan_gain).same_as(nan_gain)) << "the same handle is the same document";
}

TEST(ProjectState, RetainedBytesGrowWithContent) {
  ProjectState state(project());
  // The baseline already covers the sample's asset and track; only the clip is added to it.
  const std::uint64_t empty = state.retained_bytes();
  ludmark::Clip clip;
  clip.name = std::string(1000, 'x');
  pitch::NoteSequence notes;
  notes.notes.resize(50, pitch::Note{{1}, {0, 1}, *pitch::PitchHz::from_hz(100.0f), 0.5f, {}, {}});
  clip.notes = notes;
  state.project_mut().tracks[0].clips.push_back(clip);
  EXPECT_GE(state.retained_bytes(), empty + 1000 + notes.retained_bytes());
  state.analyses_mut()[AssetId{base::Uuid{1, 1}}] = std::make_shared<const AnalysisResult>();
  EXPECT_GT(state.retained_bytes(), empty + 1000 + notes.retained_bytes());
}

}  // namespace
