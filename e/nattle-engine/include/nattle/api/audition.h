#pragma once
// A sound preview: candidate programs the user auditions, edits (each with its own
// undo) and finally applies to the live program as one undoable step, or drops.
// Either one factory sound, or the mix assistant's three tailored sounds. The live
// editor stays untouched until `apply_to`. Plain data, used like the live editor on
// the user-interface thread under the engine-state lock. [ui thread]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "nattle/api/engine_error.h"
#include "nattle/api/program_editor.h"
#include "nattle/service/report/mix_report.h"

namespace nattle {

class ComparisonHandle;
struct Passage;

class Audition {
 public:
  // Previews factory sound `index` ("preset" above 71). A failed derivation returns
  // its error.
  static std::expected<Audition, EngineError> for_factory_sound(const ProgramEditor& live,
                                                                std::uint64_t index);
  // Previews the Balanced, Warm and Punchy sounds tailored to `report` at the live
  // Input, the first selected; the first failing derivation returns its error.
  static std::expected<Audition, EngineError> for_mix_assist(const ProgramEditor& live,
                                                             const MixReport& report);

  // Parameter, section-reset, undo, redo and gesture commands go to the current
  // candidate; any other command, and every command while the own version is heard,
  // is refused with "audition".
  std::expected<void, EngineError> apply_command(const ProgramCommand& command);
  // A patch into the current candidate as one of its undo steps ("audition" while the
  // own version is heard, "curve" when the patch is not clean).
  std::expected<void, EngineError> apply_patch(const Patch& patch);
  // Makes candidate `index` current after ending the current one's gesture and
  // returning to the candidate; a factory preview, or an index past the candidates,
  // does nothing.
  void select(std::uint8_t index);
  // Listens to the live version (true) or the candidate (false); closes the current
  // candidate's open gesture either way.
  void hear_own(bool own);

  // The current candidate's heard patch (its A and B blended by its morph).
  Patch blended_patch() const;
  // What the processing path plays: none while the own version is heard (the live
  // heard patch plays), else the current candidate's heard patch.
  std::optional<Patch> audible_patch() const;
  // What the views draw: the live editor's view without undo and redo while the own
  // version is heard, else the current candidate's.
  EditorView view(const ProgramEditor& live) const;
  // True when a candidate holds the user's own work (an open gesture or an undo step).
  bool has_edits() const;
  // Commits the current candidate to `live` as one undo step: its heard patch replaces
  // the live selected scene (with the factory index of a factory preview), and an
  // Input or Bypass the user changed during the preview goes to both scenes.
  // "program" when the result is not valid; nothing changes then.
  std::expected<EditorView, EngineError> apply_to(ProgramEditor& live) const;

  std::size_t candidate_count() const noexcept { return candidates_.size(); }
  const ProgramEditor& candidate(std::size_t i) const { return candidates_.at(i); }
  // The current candidate's index in a mix-assistant preview; none in a factory one.
  std::optional<std::uint8_t> selected() const noexcept { return selected_; }
  bool hearing_own() const noexcept { return hearing_own_; }

  // The side-by-side comparison of the preview. `attach_comparison` fills the new
  // handle's prefetch with the first three candidates' heard patches, replaces the
  // previous handle and refreshes; `refresh_comparison` (every frame) asks for
  // (live heard patch, current candidate's heard patch), passing the candidate's
  // open gesture; `set_passage` moves a track-slice comparison to a usable new
  // passage whose key differs, then refreshes. Without a handle they do nothing.
  void attach_comparison(std::shared_ptr<ComparisonHandle> handle, const ProgramEditor& live);
  void refresh_comparison(const ProgramEditor& live);
  void set_passage(Passage passage, const ProgramEditor& live);
  const ComparisonHandle* comparison() const noexcept { return comparison_.get(); }

 private:
  Audition(std::vector<ProgramEditor> candidates, std::optional<std::uint8_t> selected,
           std::uint64_t factory_index, const Patch& origin);

  ProgramEditor& current() { return candidates_[selected_.value_or(0)]; }
  const ProgramEditor& current() const { return candidates_[selected_.value_or(0)]; }

  std::vector<ProgramEditor> candidates_;
  std::optional<std::uint8_t> selected_;
  std::uint64_t factory_index_ = 0;  // meaningful only without `selected_`
  Patch origin_;                     // the live heard patch when the preview began
  bool hearing_own_ = false;
  std::shared_ptr<ComparisonHandle> comparison_;  // copies of a preview share it
};

}  // namespace nattle
