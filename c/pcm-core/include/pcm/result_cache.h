#pragma once
// ResultCache: expensive, immutable results (rendered audio, analyses) kept so
// that a repeated request with the same inputs is answered without computing it
// again. Entries are known by a 32-byte digest the caller derives from the
// request, charged the bytes the caller estimates, and bounded twice: by the byte
// budget and by 256 entries, the least recently used leaving first. A slot whose
// lock was poisoned behaves as empty for good. Values handed out stay valid after
// their entry leaves. [any thread; computations run outside the lock]

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

#include "base/poison_mutex.h"

namespace pcm {

using CacheKey = std::array<std::uint8_t, 32>;

template <class V>
class ResultCache {
 public:
  static constexpr std::size_t kMaxEntries = 256;

  explicit ResultCache(std::uint64_t budget_bytes) noexcept : budget_bytes_(budget_bytes) {}
  ResultCache(const ResultCache&) = delete;
  ResultCache& operator=(const ResultCache&) = delete;

  std::uint64_t budget_bytes() const noexcept { return budget_bytes_; }

  // A new reference to the value under `key`, which becomes the most recently
  // used; null on a miss.
  std::shared_ptr<const V> get(const CacheKey& key) {
    std::shared_ptr<const V> found;
    try {
      lock_.with_lock([&] {
        auto it = find(key);
        if (it == entries_.end()) return;
        Entry hit = std::move(*it);
        entries_.erase(it);
        entries_.push_back(std::move(hit));
        found = entries_.back().value;
      });
    } catch (...) {
      // The slot is poisoned now and answers nothing from here on.
      found = nullptr;
    }
    return found;
  }

  // Keeps `value` under `key` at `cost_bytes`, replacing an older entry of the
  // key; a cost of 0 or above the budget leaves the cache as it was.
  void insert(const CacheKey& key, std::shared_ptr<const V> value, std::uint64_t cost_bytes) {
    if (cost_bytes == 0 || cost_bytes > budget_bytes_) return;
    try {
      lock_.with_lock([&] {
        if (auto it = find(key); it != entries_.end()) {
          used_bytes_ -= it->cost;
          entries_.erase(it);
        }
        while (!entries_.empty() &&
               (used_bytes_ > budget_bytes_ - cost_bytes || entries_.size() >= kMaxEntries)) {
          used_bytes_ -= entries_.front().cost;
          entries_.pop_front();
        }
        entries_.push_back({std::move(value), key, cost_bytes});
        used_bytes_ += cost_bytes;
      });
    } catch (...) {
      // Out of memory while the list changed: the slot is poisoned and empty
      // from now on; the caller still has its own reference to the value.
    }
  }

  // For tests and diagnostics: entries held and bytes charged (0 when poisoned).
  std::size_t size() {
    std::size_t n = 0;
    lock_.with_lock([&] { n = entries_.size(); });
    return n;
  }
  std::uint64_t used_bytes() {
    std::uint64_t n = 0;
    lock_.with_lock([&] { n = used_bytes_; });
    return n;
  }

 private:
  // One memcmp per key: the scan of up to 256 keys is the whole cost
  // of a lookup.
  static bool same_key(const CacheKey& a, const CacheKey& b) noexcept {
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
  }
  auto find(const CacheKey& key) {
    return std::ranges::find_if(entries_, [&](const Entry& e) { return same_key(e.key, key); });
  }

  struct Entry {
    std::shared_ptr<const V> value;
    CacheKey key;
    std::uint64_t cost = 0;
  };

  const std::uint64_t budget_bytes_;
  base::PoisonMutex lock_;
  std::deque<Entry> entries_;     // least recently used first; guarded by lock_
  std::uint64_t used_bytes_ = 0;  // guarded by lock_
};

}  // namespace pcm
