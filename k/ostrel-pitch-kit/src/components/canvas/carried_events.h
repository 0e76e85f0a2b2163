#pragma once
// A pass that is run again (a discarded pass) sees no input, but the canvas view and the
// lane's stored drag keep what the discarded pass changed: the events that went with
// those changes are carried into the next pass of the same frame through the toolkit's
// memory, so none is lost and none is reported twice.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ui/context.h"

namespace ostrel::pitch {

template <class Event>
struct CarriedEvents {
  std::uint64_t pass = 0;
  std::vector<Event> events;
};

// The events the previous pass of this frame recorded under `id`, or none.
template <class Event>
std::vector<Event> take_carried_events(ui::Context& ctx, ui::Id id) {
  std::optional<CarriedEvents<Event>> c = ctx.memory().take<CarriedEvents<Event>>(id);
  if (ctx.current_pass_index() == 0 || !c || c->pass + 1 != ctx.cumulative_pass_nr()) return {};
  return std::move(c->events);
}

// Records this pass's events (everything so far) for a pass that may follow.
template <class Event>
void carry_events(ui::Context& ctx, ui::Id id, const std::vector<Event>& events) {
  ctx.memory().write(id, CarriedEvents<Event>{ctx.cumulative_pass_nr(), events});
}

}  // namespace ostrel::pitch
