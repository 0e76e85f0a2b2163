#pragma once
// Renumbering the glyphs of a bare "CFF " table in place of a subsetter that keeps
// the source order and the source CIDs.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace score_pdf {

// The table with its glyphs in the given order (new glyph i is old glyph order[i];
// order[0] must be 0; old glyphs not listed follow in ascending order). A CID-keyed
// table gets the identity charset (CID = glyph id) and an FDSelect in the new order;
// a name-keyed one keeps each glyph's name. The new charset, FDSelect and CharStrings
// are appended and the Top DICT's 5-byte offsets to them rewritten. Nothing when the
// table cannot be read or its Top DICT offsets are not written as 5-byte integers.
std::optional<std::vector<std::uint8_t>> reorder_cff_glyphs(std::span<const std::uint8_t> cff,
                                                            std::span<const std::uint32_t> order);

}  // namespace score_pdf
