/*
 * Compares two optional passages exactly; two absent ones count as equal, one alone does not.
 */
#include "views/commands/command_frame.h"

namespace nattle::views {

bool same_passage(const std::optional<Passage>& a, const std::optional<Passage>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->start == b->start && a->end == b->end && a->loudness == b->loudness;
}

}  // namespace nattle::views
