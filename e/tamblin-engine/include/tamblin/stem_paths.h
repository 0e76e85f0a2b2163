#pragma once
// StemPaths: the separated stem files of a session, one optional path per stem kind.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tamblin/stem_kind.h"

namespace tamblin {

using StemEntry = std::pair<StemKind, std::string>;  // a kind and its file path

struct StemPaths {
  std::array<std::optional<std::string>, 6> paths;  // in kind order

  const std::optional<std::string>& path(StemKind kind) const { return paths[stem_index(kind)]; }
  void set(StemKind kind, std::optional<std::string> path) {
    paths[stem_index(kind)] = std::move(path);
  }
  bool any_present() const noexcept;
  std::size_t count_present() const noexcept;
  // The kind and a copy of its path, or nothing when unset.
  std::optional<StemEntry> entry(StemKind kind) const;
  // The set paths of `kinds`, in the order of `kinds`.
  std::vector<StemEntry> entries(std::span<const StemKind> kinds) const;

  friend bool operator==(const StemPaths&, const StemPaths&) = default;
};

// Same length, and element by element the same kind and a byte-equal path.
bool stem_lists_equal(std::span<const StemEntry> a, std::span<const StemEntry> b) noexcept;

}  // namespace tamblin
