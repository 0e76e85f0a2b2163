/*
 * Turns the host's parameter queues into lanes that each already hold their first usable point,
 * ready for advance to walk frame by frame. Points are pulled from the host's queue one at a time,
 * so the lanes stay usable only while those queues do.
 */
#include "plugin/abi/automation.h"

#include <algorithm>

#include "vst3/abi/block_road.h"

namespace nattle::plugin {

using vst3::abi::int32;
using vst3::abi::ParamValue;

bool AutomationLane::next_point() noexcept {
  const std::int32_t floor = last_offset;
  while (next_index < point_count) {
    int32 offset = 0;
    ParamValue value = 0.0;
    const vst3::abi::tresult r = queue->getPoint(next_index, &offset, &value);
    ++next_index;
    // An offset equal to the floor passes, so several points on one frame are all applied in queue
    // order and the last one stays.
    if (r != vst3::abi::kResultOk || !std::isfinite(value) || offset < 0 || offset < floor)
      continue;
    next_offset = offset;
    next_value = std::clamp(vst3::abi::narrow_to_float(value), 0.0f, 1.0f);
    return true;
  }
  return false;
}

std::optional<float> last_point_of(vst3::abi::IParameterChanges* changes,
                                   vst3::abi::ParamID parameter) noexcept {
  if (changes == nullptr) return std::nullopt;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    vst3::abi::IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr || queue->getParameterId() != parameter) continue;
    // Reads backwards so the first readable point found is the latest; the first queue with this
    // id decides, even when none of its points can be read.
    for (int32 i = queue->getPointCount() - 1; i >= 0; --i) {
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(i, &offset, &value) == vst3::abi::kResultOk && std::isfinite(value))
        return std::clamp(vst3::abi::narrow_to_float(value), 0.0f, 1.0f);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

AutomationLanes collect_automation_lanes(vst3::abi::IParameterChanges* changes,
                                         const Program& program, std::int32_t frames) noexcept {
  AutomationLanes lanes;
  if (changes == nullptr) return lanes;
  const int32 queues = changes->getParameterCount();
  if (queues <= 0) return lanes;
  // At most frames + 1 points can matter: one before or at each frame and one after.
  const std::int64_t window = std::int64_t{std::max(frames, 1)} + 1;
  std::array<bool, kMaxLanes> taken{};
  const int32 examined = std::min<int32>(queues, static_cast<int32>(kMaxLanes));
  for (int32 q = 0; q < examined; ++q) {
    vst3::abi::IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const vst3::abi::ParamID id = queue->getParameterId();
    if (id >= kMaxLanes || taken[id]) continue;
    const int32 points = queue->getPointCount();
    if (points <= 0) continue;
    AutomationLane lane;
    lane.queue = queue;
    lane.point_count = points;
    // With 1000 points and 64 frames the window is 65, so reading starts at index 935; with 10
    // points it starts at 0.
    lane.next_index =
        frames > 0 ? static_cast<int32>(std::max<std::int64_t>(points - window, 0)) : points - 1;
    // Together with last_offset -1 this starts the ramp one frame before the block: for a
    // continuous parameter going from 0 to 1 at offset 3, frames 0, 1 and 2 get 0.25, 0.5 and
    // 0.75.
    lane.last_value = program.normalized_value(id);
    lane.parameter = id;
    if (!lane.next_point()) continue;
    if (frames > 0 && lane.next_offset >= frames) continue;
    // Marked only on acceptance, so a queue without a usable point does not block a later one for
    // the same parameter.
    taken[id] = true;
    lanes.slots[lanes.count++] = lane;
  }
  return lanes;
}

}  // namespace nattle::plugin
