/*
 * Turns a staff input into a finished engraving and keeps the latest one in the interface's
 * memory, so that a frame with the same content and size does no layout. A set zoom fixes the
 * staff space; without one, a search looks for a larger staff space whose systems still fit the
 * area. After a pure zoom change the replaced engraving is returned as well, which lets the caller
 * compare old and new positions.
 */
#include "ostrel/notation/staff/engraving.h"

#include <algorithm>
#include <cmath>

#include "engrave/staff/layout.h"
#include "engrave/staff/placement.h"

namespace ostrel::notation {
namespace {

constexpr float kBaseSpace = 8.5f;
// 1.15 times the base space, so fitting enlarges the staff by at most 15 percent.
constexpr float kFittedMost = 9.775f;

// Decides whether the stored engraving may be reused, cheap comparisons first. Of the pointer
// spans only their presence counts. An input or part field that comes to affect the layout must be
// compared here, or a change to it leaves the old engraving on screen.
bool same_content(const StaffEngraving& stored, const engrave::StaffInput& input,
                  const score::ScorePart* part) {
  if (stored.ppq != input.ppq || stored.pointer_spans_present != input.pointer_spans.has_value()) {
    return false;
  }
  // Both sides must agree on having a part before the stored one is dereferenced below.
  if (stored.part.has_value() != (part != nullptr)) return false;
  if (part != nullptr && (stored.part->program != part->program || stored.part->id != part->id ||
                          stored.part->name != part->name ||
                          stored.part->measures != part->measures)) {
    return false;
  }
  return stored.spans == input.spans && stored.captions == input.captions;
}

float last_bottom(const std::vector<engrave::StaffSystem>& systems) {
  return systems.empty() ? 0.0f : systems.back().bottom_y;
}

float widest(const std::vector<engrave::StaffSystem>& systems) {
  float right = 0;
  for (const engrave::StaffSystem& s : systems) right = std::max(right, s.right_x);
  return right;
}

}  // namespace

StaffEngravings engrave_staff(ui::Ui& ui, const engrave::StaffInput& input,
                              const score::ScorePart* part, float available_width,
                              float available_height, bool zoom_set, float zoom) {
  // A zoom that is NaN or infinite counts as not set and leads to fitting.
  const bool explicit_zoom = zoom_set && std::isfinite(zoom);
  const float clamped = explicit_zoom ? std::clamp(zoom, 0.55f, 2.4f) : 1.0f;
  const float width =
      std::isfinite(available_width) && available_width > 0 ? available_width : 0.0f;
  // Height matters only to fitting. Zeroing it under a set zoom keeps a resize in height from
  // forcing a new layout.
  const float height = !explicit_zoom && std::isfinite(available_height) && available_height > 0
                           ? available_height
                           : 0.0f;

  const ui::Id id = ui.make_id("staff-engraving");
  ui::Memory& memory = ui.ctx().memory();
  std::shared_ptr<const StaffEngraving> previous;
  if (auto stored = memory.read<std::shared_ptr<const StaffEngraving>>(id); stored && *stored) {
    const StaffEngraving& old = **stored;
    // When both are fitted, the zoom is not compared: the stored one is a result of the search,
    // not a request.
    const bool sizes_equal =
        old.available_width == width && old.available_height == height &&
        ((old.explicit_zoom && explicit_zoom && old.zoom == clamped) ||
         (!old.explicit_zoom && !explicit_zoom));
    // Switching between a set zoom and fitting counts as a change even if the staff space comes
    // out the same.
    const bool zoom_changed = old.explicit_zoom && explicit_zoom ? old.zoom != clamped
                                                                 : old.explicit_zoom || explicit_zoom;
    const bool content_equal = same_content(old, input, part);
    if (content_equal && sizes_equal) return {*stored, nullptr};
    // The old engraving is handed back only for the same content, since positions in different
    // music cannot be matched. Shared ownership keeps it alive after the memory entry is
    // overwritten.
    if (content_equal && zoom_changed) previous = *stored;
  }

  float s = kBaseSpace * clamped;
  std::vector<engrave::StaffSystem> systems;
  if (explicit_zoom) {
    systems = engrave::layout_systems(input, part, width, s);
  } else {
    // Fitting: the largest staff space up to 9.775 whose systems fit the area, at most
    // eight layouts in all.
    std::vector<engrave::StaffSystem> base = engrave::layout_systems(input, part, width, kBaseSpace);
    const auto count = static_cast<float>(std::max<std::size_t>(base.size(), 1));
    // First guess, taking 99.5 points per system at the base space: 220 points for two systems
    // give 220 / 199 * 8.5, about 9.4. A height of 0 clamps to the base, and the loop stops at
    // once.
    s = std::clamp(height / (count * 99.5f) * kBaseSpace, kBaseSpace, kFittedMost);
    bool chosen = false;
    for (int attempt = 0; attempt < 6 && !chosen; ++attempt) {
      if (s <= kBaseSpace) break;
      std::vector<engrave::StaffSystem> tried = engrave::layout_systems(input, part, width, s);
      // One point of extra width is tolerated. A failed try shrinks the space by a tenth: 9.775,
      // then about 8.8, then the base, whose layout is already at hand.
      if (tried.empty() || (last_bottom(tried) <= height && widest(tried) <= width + 1)) {
        systems = std::move(tried);
        chosen = true;
      } else {
        s = std::max(0.9f * s, kBaseSpace);
      }
    }
    if (!chosen && s > kBaseSpace) {
      systems = engrave::layout_systems(input, part, width, s);
      chosen = true;
    }
    if (!chosen) {
      s = kBaseSpace;
      systems = std::move(base);
    }
  }

  auto engraving = std::make_shared<StaffEngraving>();
  engraving->explicit_zoom = explicit_zoom;
  engraving->zoom = explicit_zoom ? clamped : s / kBaseSpace;
  engraving->available_width = width;
  engraving->available_height = height;
  engraving->content_width = std::max(widest(systems), width);
  // Takes off 26 points, scaled with the staff, below the last system and adds 8: a bottom of 300
  // at the base space gives 282. Without systems the floor of 120 applies.
  engraving->content_height =
      std::max(last_bottom(systems) - 26 * s / kBaseSpace + 8, 120.0f);
  engraving->ppq = input.ppq;
  engraving->staff_space = s;
  engraving->pointer_spans_present = input.pointer_spans.has_value();
  engraving->staff_count = engrave::staff_count(part);
  // Widths, height and placement all read the systems, so they have to come before the move below.
  engraving->placement =
      engrave::place_notation(input, part, systems, s, engraving->staff_count);
  engraving->systems = std::move(systems);
  engraving->spans = input.spans;
  engraving->captions = input.captions;
  // A copy, because later frames compare against it after the caller's part may have changed.
  if (part != nullptr) engraving->part = *part;
  std::shared_ptr<const StaffEngraving> current = std::move(engraving);
  memory.write(id, current);
  return {current, previous};
}

}  // namespace ostrel::notation
