/*
 * Measures pairs of patches over one passage on a worker thread. request() leaves a single pending
 * job under the mutex and wakes the worker, which renders or reuses the report of each patch,
 * stores finished pairs and publishes the requested one through latest. The caller collects that
 * by calling request() again with the same pair, then reads it with status(). Raising the
 * generation makes the work in hand stale. The handle's own passage_, last_pair_, prefetch_ and
 * shown_ are used without the lock, so they belong to the calling thread.
 */
#include "nattle/api/comparison.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "infra/files/named_thread.h"

namespace nattle {

namespace mb = fx::mixbus;

namespace {

constexpr std::size_t kFinishedPairs = 7;
// A job has at most four pairs sharing one "mine", so five reports; ten hold two such jobs.
constexpr std::size_t kCachedReports = 10;

using Outcome = std::variant<SharedComparison, FailureKind>;

struct Job {
  std::uint64_t generation = 0;
  std::shared_ptr<const PassageSource> passage;
  PassageKey key;
  std::vector<PatchPair> pairs;  // the requested pair first, then the prefetch pairs
};

struct FinishedPair {
  PassageKey key;
  PatchPair pair;
  SharedComparison result;
};

}  // namespace

// Two empty keys are equal, an empty and a set one are not, and set keys need exactly equal
// floats.
bool same_passage_key(const PassageKey& a, const PassageKey& b) noexcept {
  if (!a || !b) return !a && !b;
  return a->start == b->start && a->end == b->end && a->loudness == b->loudness;
}

struct ComparisonHandle::Shared {
  // Guards results, pending, in_flight and latest. The generation is raised under it too, so a
  // test made with the lock held stays true until release.
  std::mutex mutex;
  // Also read without the lock by the report's cancellation test.
  std::atomic<std::uint64_t> generation{0};
  std::deque<FinishedPair> results;  // newest first
  std::optional<Job> pending;
  std::optional<std::pair<PassageKey, PatchPair>> in_flight;
  std::optional<std::pair<std::uint64_t, Outcome>> latest;
  std::atomic<bool> worker_ended{false};

  // [lock held]
  const FinishedPair* find(const PassageKey& key, const PatchPair& pair) const {
    for (const auto& r : results) {
      if (same_passage_key(r.key, key) && r.pair == pair) return &r;
    }
    return nullptr;
  }
};

namespace {

// The worker's own cache of single reports, newest first.
struct ReportCache {
  struct Entry {
    PassageKey key;
    mb::Patch patch;
    PassageReport report;
  };
  std::deque<Entry> entries;

  std::expected<PassageReport, FailureKind> get(const Job& job, const mb::Patch& patch,
                                                const std::atomic<std::uint64_t>& generation) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (same_passage_key(it->key, job.key) && it->patch == patch) {
        // A hit moves to the front, so the entry dropped at the limit is the one unused for
        // longest.
        Entry hit = std::move(*it);
        entries.erase(it);
        entries.push_front(std::move(hit));
        return entries.front().report;
      }
    }
    auto report =
        render_passage_report(*job.passage, patch, ReportGuard{&generation, job.generation});
    // Failures, Cancelled among them, are not cached, so the next job renders that patch afresh.
    if (!report) return std::unexpected(report.error());
    entries.push_front({job.key, patch, *report});
    if (entries.size() > kCachedReports) entries.pop_back();
    return report;
  }
};

void run_worker(base::Receiver<std::monostate> wake,
                const std::shared_ptr<ComparisonHandle::Shared>& shared,
                const ProgressCell::Notifier& notifier) {
  ReportCache cache;
  while (wake.recv()) {
    std::optional<Job> job;
    {
      std::lock_guard lock(shared->mutex);
      // The exchange empties the slot; a moved-from optional would still count as set, and the
      // next wake-up would take the job again.
      job = std::exchange(shared->pending, std::nullopt);
    }
    // A wake-up can outlive its job: a gesture or the destructor may have cleared pending.
    if (!job) continue;
    for (std::size_t i = 0; i < job->pairs.size(); ++i) {
      if (shared->generation.load() != job->generation) break;
      const PatchPair& pair = job->pairs[i];
      Outcome outcome = FailureKind::Invalid;
      auto mine = cache.get(*job, pair.mine, shared->generation);
      if (!mine) {
        outcome = mine.error();
      } else if (auto candidate = cache.get(*job, pair.candidate, shared->generation); !candidate) {
        outcome = candidate.error();
      } else {
        outcome = std::make_shared<const ComparisonResult>(
            ComparisonResult{std::move(*mine), std::move(*candidate)});
      }
      bool publish = false;
      {
        std::lock_guard lock(shared->mutex);
        // Tested again under the lock, since a request made during the render may have replaced
        // the job; the outcome, a Cancelled one included, is then dropped.
        if (shared->generation.load() != job->generation) break;
        if (const auto* result = std::get_if<SharedComparison>(&outcome)) {
          std::erase_if(shared->results, [&](const FinishedPair& r) {
            return same_passage_key(r.key, job->key) && r.pair == pair;
          });
          shared->results.push_front({job->key, pair, *result});
          if (shared->results.size() > kFinishedPairs) shared->results.resize(kFinishedPairs);
        }
        // Only the requested pair is published; prefetched pairs just wait in results for a later
        // request.
        if (i == 0) {
          shared->in_flight.reset();
          shared->latest.emplace(job->generation, outcome);
          publish = true;
        }
      }
      // Called after the lock is released, so a notifier that leads back into request() can't
      // deadlock.
      if (publish && notifier) notifier();
    }
  }
}

}  // namespace

std::unique_ptr<ComparisonHandle> ComparisonHandle::spawn(
    std::shared_ptr<const PassageSource> passage, PassageKey key, ProgressCell::Notifier notifier) {
  std::unique_ptr<ComparisonHandle> handle(new ComparisonHandle());
  handle->passage_ = std::move(passage);
  handle->key_ = key;
  handle->shared_ = std::make_shared<Shared>();
  auto [sender, receiver] = base::make_bounded_channel<std::monostate>(1);
  handle->wake_ = std::move(sender);
  try {
    // Longer than the system's 15 bytes: shortened to a distinct name.
    handle->thread_ = start_named_thread("Nattle comparison",
                                         [wake = std::move(receiver), shared = handle->shared_,
                                          notifier = std::move(notifier)]() mutable {
                                           run_worker(std::move(wake), shared, notifier);
                                           shared->worker_ended.store(true);
                                         });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return handle;
}

ComparisonHandle::~ComparisonHandle() {
  if (!thread_.joinable()) return;
  // The report in hand tests the generation every block, so the join is short.
  {
    // The order matters: the new generation stops the render in hand, clearing pending leaves
    // nothing to start, and dropping the sender ends the worker's recv loop. Joining before that
    // would wait forever.
    std::lock_guard lock(shared_->mutex);
    shared_->generation.fetch_add(1);
    shared_->pending.reset();
  }
  wake_.reset();
  thread_.join();
}

std::uint64_t ComparisonHandle::generation() const noexcept {
  return shared_->generation.load();
}

std::size_t ComparisonHandle::finished_pairs() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->results.size();
}

void ComparisonHandle::set_prefetch(std::vector<mb::Patch> patches) {
  if (patches.size() > 3) patches.resize(3);
  prefetch_ = std::move(patches);
}

void ComparisonHandle::switch_passage(std::shared_ptr<const PassageSource> passage,
                                      PassageKey key) {
  passage_ = std::move(passage);
  key_ = key;
  // Forgetting the pair makes the next request with the same patches look them up for the new
  // passage instead of polling for an answer.
  last_pair_.reset();
  shown_ = std::monostate{};
}

void ComparisonHandle::request(const PatchPair& pair, bool gesture_open) {
  if (gesture_open) {
    // The first call of a gesture withdraws the work; later ones find no pair and return without
    // taking the lock.
    if (!last_pair_) return;
    shown_ = std::monostate{};
    last_pair_.reset();
    std::lock_guard lock(shared_->mutex);
    shared_->generation.fetch_add(1);
    shared_->latest.reset();
    shared_->pending.reset();
    shared_->in_flight.reset();
    return;
  }
  // A repeat of the same pair starts nothing: it collects what the worker published, so the caller
  // must ask again after the notifier has run.
  if (last_pair_ && *last_pair_ == pair) {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->latest) {
        auto latest = std::move(*shared_->latest);
        shared_->latest.reset();
        if (latest.first == shared_->generation.load()) {
          std::visit([&](auto& v) { shown_ = v; }, latest.second);
        }
      }
    }
    if (std::holds_alternative<std::monostate>(shown_) && shared_->worker_ended.load())
      shown_ = FailureKind::Busy;
    return;
  }
  shown_ = std::monostate{};
  last_pair_ = pair;
  {
    std::lock_guard lock(shared_->mutex);
    if (const FinishedPair* done = shared_->find(key_, pair)) {
      shown_ = done->result;
      return;
    }
    if (shared_->in_flight && same_passage_key(shared_->in_flight->first, key_) &&
        shared_->in_flight->second == pair)
      return;
    // fetch_add returns the old value, so from 4 both the counter and the job become 5.
    const std::uint64_t generation = shared_->generation.fetch_add(1) + 1;
    shared_->latest.reset();
    shared_->in_flight.emplace(key_, pair);
    Job job{generation, passage_, key_, {pair}};
    // With three prefetch patches, one of them the candidate itself and none finished, the job
    // holds three pairs: the requested one and two others.
    for (const mb::Patch& patch : prefetch_) {
      PatchPair other{pair.mine, patch};
      if (other == pair || shared_->find(key_, other) != nullptr) continue;
      job.pairs.push_back(other);
    }
    shared_->pending = std::move(job);
  }
  // A full channel is no failure: the wake-up already queued will find the newest job in pending.
  if (auto sent = wake_.try_send(std::monostate{});
      !sent && sent.error() == base::TrySendError::Closed)
    shown_ = FailureKind::Busy;
}

ComparisonView ComparisonHandle::status(const PatchPair& pair) const {
  if (!last_pair_ || !(*last_pair_ == pair)) return {};
  if (const auto* result = std::get_if<SharedComparison>(&shown_))
    return {ComparisonStatus::Ready, *result, FailureKind::Busy};
  if (const auto* failure = std::get_if<FailureKind>(&shown_))
    return {ComparisonStatus::Failed, nullptr, *failure};
  return {};
}

}  // namespace nattle
