#pragma once
// "My version" against a candidate during a preview: for the listening passage,
// both heard patches rendered through the chain and measured as passage
// reports. One thread per preview ("Nattle comparison") does the rendering; the
// editor posts the pair it wants and polls on later frames, never waiting. The
// worker drops work as soon as a newer request raises the generation, prefetches
// the other candidates' pairs, and keeps single reports (10) and finished pairs
// (7) so that switching between candidates is instant.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "base/bounded_channel.h"
#include "fx/mixbus/patch.h"
#include "nattle/api/engine_error.h"
#include "nattle/service/tracks/passages.h"
#include "nattle/service/tracks/track_progress.h"

namespace nattle {

// First my version (the live heard patch), then the candidate's heard patch.
struct PatchPair {
  fx::mixbus::Patch mine;
  fx::mixbus::Patch candidate;
  friend bool operator==(const PatchPair&, const PatchPair&) = default;
};

// The passage a listening source was cut from; absent for one from elsewhere.
using PassageKey = std::optional<Passage>;
bool same_passage_key(const PassageKey& a, const PassageKey& b) noexcept;

struct ComparisonResult {
  PassageReport mine;
  PassageReport candidate;
};
using SharedComparison = std::shared_ptr<const ComparisonResult>;

enum class ComparisonStatus : std::uint8_t { Ready = 0, Failed = 1, Pending = 2 };

struct ComparisonView {
  ComparisonStatus status = ComparisonStatus::Pending;
  SharedComparison result;                  // Ready
  FailureKind failure = FailureKind::Busy;  // Failed
};

class ComparisonHandle {
 public:
  // Starts "Nattle comparison" over `passage`; nothing when the thread cannot
  // start. [ui thread]
  static std::unique_ptr<ComparisonHandle> spawn(std::shared_ptr<const PassageSource> passage,
                                                 PassageKey key, ProgressCell::Notifier notifier);
  // Raises the generation (the render in hand stops), closes the wake-up channel
  // and joins, so no thread outlives the preview. [ui thread]
  ~ComparisonHandle();
  ComparisonHandle(const ComparisonHandle&) = delete;
  ComparisonHandle& operator=(const ComparisonHandle&) = delete;

  // Asks for `pair`; with an open gesture in the candidate it only clears what is
  // shown and cancels the work in hand. [ui thread]
  void request(const PatchPair& pair, bool gesture_open);
  // Pending unless `pair` is the one last requested; then what is shown. [ui thread]
  ComparisonView status(const PatchPair& pair) const;
  // The candidates' heard patches (up to 3, in candidate order). [ui thread]
  void set_prefetch(std::vector<fx::mixbus::Patch> patches);
  // A new listening passage: the last pair is forgotten and nothing is shown.
  // [ui thread]
  void switch_passage(std::shared_ptr<const PassageSource> passage, PassageKey key);
  const PassageKey& passage_key() const noexcept { return key_; }
  const std::shared_ptr<const PassageSource>& passage() const noexcept { return passage_; }

  // Jobs posted so far (each takes a generation). [any thread]
  std::uint64_t generation() const noexcept;
  // Finished pairs held for instant answers (at most 7). [any thread]
  std::size_t finished_pairs() const;

  struct Shared;

 private:
  ComparisonHandle() = default;

  base::Sender<std::monostate> wake_;
  std::vector<fx::mixbus::Patch> prefetch_;
  std::variant<std::monostate, SharedComparison, FailureKind> shown_;
  std::optional<PatchPair> last_pair_;
  std::shared_ptr<const PassageSource> passage_;
  PassageKey key_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace nattle
