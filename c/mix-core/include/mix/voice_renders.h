#pragma once
// Marking a clip's whole reach on the render clock as changed: its lead together
// with the reach of its harmony voices, for the engine's change tracking.

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/uuid.h"

namespace mix {

// [start, end) in frames of the project's render clock.
struct RenderSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const RenderSpan&, const RenderSpan&) = default;
};

// What the collection reads of a project: its audio assets in document order and
// the rate of its render clock.
struct RenderAsset {
  base::Uuid id;
  std::uint32_t sample_rate = 0;  // Hz
};
struct ProjectRenderView {
  std::span<const RenderAsset> assets;
  std::uint32_t render_rate = 0;  // Hz
};

// The rate of the first asset with this id, or nothing.
std::optional<std::uint32_t> first_asset_rate(const ProjectRenderView& project,
                                              const base::Uuid& asset) noexcept;

// Appends the span of one clip (absent: nothing) to `changed`. `clip_asset` is the
// clip's asset; `placement(asset_rate, render_rate)` places the clip and its voices
// on the render clock and gives std::expected<RenderSpan, E>. A clip whose asset is
// not in the project adds nothing; an empty placement is still added; a failed one
// adds nothing and its error is returned unchanged. [any thread]
template <class Placement>
requires std::invocable<Placement&, std::uint32_t, std::uint32_t>
auto collect_voice_renders(std::vector<RenderSpan>& changed, const ProjectRenderView& project,
                           const std::optional<base::Uuid>& clip_asset, Placement&& placement)
    -> std::expected<
        void, typename std::invoke_result_t<Placement&, std::uint32_t, std::uint32_t>::error_type> {
  if (!clip_asset) return {};
  const std::optional<std::uint32_t> asset_rate = first_asset_rate(project, *clip_asset);
  if (!asset_rate) return {};
  auto span = placement(*asset_rate, project.render_rate);
  if (!span) return std::unexpected(std::move(span.error()));
  changed.push_back(*span);
  return {};
}

}  // namespace mix
