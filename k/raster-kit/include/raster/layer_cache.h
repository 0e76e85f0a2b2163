#pragma once
// The table of cached layers, keyed by the identity's digest and decided by
// identities_equal. Which entries are found, inserted, kept or dropped each frame is the
// pipeline's policy; this is only the table. It is generic in the layer type so that the
// table does not depend on how layers are drawn.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/splitmix64.h"
#include "raster/layer_identity.h"

namespace raster {

struct DigestHash {
  std::uint64_t seed = 0;
  std::size_t operator()(std::uint32_t digest) const noexcept {
    return static_cast<std::size_t>(base::splitmix64_mix(
        (static_cast<std::uint64_t>(digest) ^ seed) + base::kSplitMix64Increment));
  }
};

template <class Layer>
class LayerCache {
 public:
  struct Entry {
    LayerIdentity identity;  // never changed once stored
    Layer layer;
  };
  using Table = std::unordered_multimap<std::uint32_t, Entry, DigestHash>;
  using iterator = typename Table::iterator;
  using const_iterator = typename Table::const_iterator;

  explicit LayerCache(std::uint64_t seed = 0) : table_(0, DigestHash{seed}) {}

  // The entry whose identity equals `identity`, or end(). [worker: concurrent finds are
  // safe while no thread modifies the table]
  const_iterator find(const LayerIdentity& identity) const { return find_in(table_, identity); }
  iterator find(const LayerIdentity& identity) { return find_in(table_, identity); }

  // Stores the layer. When an equal identity is stored already, its layer is replaced and
  // handed back, the stored identity stays and `identity` (with its mesh) is released.
  // [ui thread: the frame's thread, between parallel stages]
  std::optional<Layer> insert(LayerIdentity identity, Layer layer) {
    auto it = find(identity);
    if (it != table_.end()) {
      std::optional<Layer> previous(std::move(it->second.layer));
      it->second.layer = std::move(layer);
      return previous;
    }
    const std::uint32_t digest = identity.digest;
    table_.emplace(digest, Entry{std::move(identity), std::move(layer)});
    return std::nullopt;
  }

  // Removes one entry, releasing its mesh and layer. [ui thread]
  iterator erase(const_iterator it) { return table_.erase(it); }

  // Releases every entry; the table keeps its bucket array. [ui thread]
  void clear() { table_.clear(); }

  std::size_t size() const { return table_.size(); }
  bool empty() const { return table_.empty(); }
  // Each element is (digest, Entry). [ui thread] for the mutable forms
  iterator begin() { return table_.begin(); }
  iterator end() { return table_.end(); }
  const_iterator begin() const { return table_.begin(); }
  const_iterator end() const { return table_.end(); }

 private:
  template <class T>
  static auto find_in(T& table, const LayerIdentity& identity) -> decltype(table.begin()) {
    auto [first, last] = table.equal_range(identity.digest);
    for (auto it = first; it != last; ++it) {
      if (identities_equal(it->second.identity, identity)) return it;
    }
    return table.end();
  }

  Table table_;
};

}  // namespace raster
