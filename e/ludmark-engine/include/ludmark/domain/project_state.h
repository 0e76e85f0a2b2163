#pragma once
// ProjectState: the immutable value the editing session holds, commits, keeps in
// its undo history and hands out — the project document behind a shared handle
// (cloned only when a state being built changes it) and the analyses of its
// assets, each a shared handle, at most one per asset. States are compared by
// document fields and analysis identity. [any thread; a state being built
// belongs to one thread]

#include <cstdint>
#include <map>
#include <memory>

#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"

namespace ludmark {

struct AssetIdLess {
  bool operator()(const AssetId& a, const AssetId& b) const noexcept {
    return a.uuid.high != b.uuid.high ? a.uuid.high < b.uuid.high : a.uuid.low < b.uuid.low;
  }
};

using AnalysisTable = std::map<AssetId, std::shared_ptr<const AnalysisResult>, AssetIdLess>;

class ProjectState {
 public:
  ProjectState();  // an empty project without analyses
  explicit ProjectState(Project project, AnalysisTable analyses = {});

  const Project& project() const noexcept { return *project_; }
  std::shared_ptr<const Project> project_handle() const noexcept { return project_; }
  const AnalysisTable& analyses() const noexcept { return analyses_; }
  AnalysisTable& analyses_mut() noexcept { return analyses_; }

  // The project of a state being built: used in place when no other state holds
  // it, otherwise cloned first so the other holders keep theirs.
  Project& project_mut();

  // The same document (the same handle, or equal field by field with paths
  // compared component by component) and the very same analysis handles.
  bool same_as(const ProjectState& other) const;
  // Both hold an analysis of `asset` and it is the same shared one.
  bool same_analysis(const ProjectState& other, const AssetId& asset) const;
  // A saturating estimate of the memory the state keeps alive.
  std::uint64_t retained_bytes() const noexcept;

 private:
  std::shared_ptr<Project> project_;
  AnalysisTable analyses_;
};

// Field by field, floats as numbers (NaN equal to nothing), asset paths by their
// components.
bool same_document(const Project& a, const Project& b);
// Every field equal, the paths compared component by component.
bool same_asset(const AudioAsset& a, const AudioAsset& b);

}  // namespace ludmark
