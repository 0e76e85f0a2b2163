#pragma once
// Identifiers of the pitch project's tracks, clips and audio assets: 128-bit
// UUIDs, each its own type so that one cannot stand for another. New ones are
// random version-4 UUIDs; the text is the hyphenated lower-case form, and the
// reader takes every form base::parse_uuid takes. [any thread]

#include <expected>
#include <string>

#include "base/uuid.h"

namespace ludmark {

template <class Tag>
struct Identifier {
  base::Uuid uuid;

  static Identifier generate() { return Identifier{base::random_uuid()}; }
  // The nil identifier reads but names nothing; project validation refuses it.
  constexpr bool is_nil() const noexcept { return uuid.is_nil(); }
  friend constexpr bool operator==(const Identifier&, const Identifier&) = default;
};

using TrackId = Identifier<struct TrackTag>;
using ClipId = Identifier<struct ClipTag>;
using AssetId = Identifier<struct AssetTag>;

// "TrackId(67e55044-10b1-426f-9247-bb680e5fe0c8)": how messages name a track or a
// clip (an asset is named by its bare text).
inline std::string debug_text(const TrackId& id) {
  return "TrackId(" + base::to_string(id.uuid) + ")";
}
inline std::string debug_text(const ClipId& id) {
  return "ClipId(" + base::to_string(id.uuid) + ")";
}

}  // namespace ludmark
