/*
 * Defines the defaulted copies, moves and destructor out of line; noexcept moves let a growing
 * std::vector move events, not copy them.
 */
#include "ostrel/pitch/canvas/canvas_event.h"

namespace ostrel::pitch {

CanvasEvent::CanvasEvent(const CanvasEvent& other) = default;
CanvasEvent::CanvasEvent(CanvasEvent&& other) noexcept = default;
CanvasEvent& CanvasEvent::operator=(const CanvasEvent& other) = default;
CanvasEvent& CanvasEvent::operator=(CanvasEvent&& other) noexcept = default;
CanvasEvent::~CanvasEvent() = default;

}  // namespace ostrel::pitch
