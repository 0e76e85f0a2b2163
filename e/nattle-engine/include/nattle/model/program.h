#pragma once
// The program the mix-bus plug-in edits: two complete sounds (scenes A and B), the
// side edits go to and the morph position that blends them; and the primitive
// operations the editing commands are built on. Plain values without heap data,
// copied whole between threads; nothing here allocates or fails. [any thread]

#include <array>
#include <cstdint>
#include <optional>

#include "fx/mixbus/patch.h"

namespace nattle {

using fx::mixbus::MixSection;
using fx::mixbus::Patch;

enum class Version : std::uint8_t { A, B };

// One version of the mix.
struct Scene {
  Patch patch;
  std::optional<std::uint8_t> preset;  // the factory sound (0..71) it was loaded from

  // The default patch with the limiter off, no preset.
  static Scene default_scene() noexcept;
  // Factory sound `index` with its preset index; none above 71.
  static std::optional<Scene> from_factory(std::uint64_t index) noexcept;

  // True without a preset index (or one above 71), or when a parameter other than
  // Bypass no longer equals that factory sound's.
  bool differs_from_preset() const noexcept;

  friend bool operator==(const Scene&, const Scene&) = default;
};

// Scene A's and scene B's normalised-value memo, for a caller that maps the
// same two scenes again and again (the audio thread, frame after frame).
using SceneMemos = std::array<fx::mixbus::NormalizedMemo, 2>;

struct Program {
  float morph = 0.0f;  // 0 = A only, 1 = B only
  std::array<Scene, 2> scenes;
  Version selected = Version::A;

  Scene& selected_scene() noexcept { return scenes[static_cast<unsigned>(selected)]; }
  const Scene& selected_scene() const noexcept { return scenes[static_cast<unsigned>(selected)]; }

  // A and B blended at the morph: what the listener hears.
  Patch heard_patch() const noexcept;
  // The same patch, each scene's values mapped through its memo. [memos' owner thread]
  Patch heard_patch(SceneMemos& memos) const noexcept;
  // The lowest factory sound equal to the heard patch (Bypass not compared).
  std::optional<std::uint8_t> matching_factory_preset() const noexcept;

  // Stores one parameter (0..38): Input and Bypass go to both scenes; any other
  // first bakes an in-between blend into the selected scene.
  // `heard`, when given, is this program's heard_patch() as the caller already
  // has it; it saves the bake computing the blend again.
  void set_param(unsigned id, float value, const Patch* heard = nullptr) noexcept;
  // A user's edit of one parameter (0..38): nothing when the heard value already
  // equals the clamped target; otherwise stores it, switches its section on and
  // gives a silent compressor or saturator its audible mix. True when it changed
  // anything.
  bool edit_param(unsigned id, float value) noexcept;
  // Loads `scene` into the selected side keeping the heard Input and Bypass; the
  // morph snaps to that side, and is returned.
  float apply_to_selected(Scene scene) noexcept;
  // Morph clamped to 0..1 (a NaN changes nothing); exactly 0 selects A, 1 selects B.
  void set_morph(float value) noexcept;
  // Only between the ends: the heard patch replaces the selected scene's (its
  // preset dropped) and the morph snaps to the selected end.
  void bake_blend(const Patch* heard = nullptr) noexcept;

  // The normalised value of id 0..39 as heard now (39: the morph).
  float normalized_value(unsigned id) const noexcept;
  // Sets id 0..39 from a plain value: non-finite is ignored, a value within 2e-7
  // (normalised) of the heard one changes nothing. True when it stored the value.
  // [audio thread] too.
  bool set_plain_value(unsigned id, float plain, const Patch* heard = nullptr) noexcept;

  // Both patches clean, presets absent or at most 71, morph within 0..1.
  bool is_valid() const noexcept;

  friend bool operator==(const Program&, const Program&) = default;
};

// What every new plug-in instance starts from: A the default scene, B factory
// sound 0, A selected, morph 0.
Program initial_program() noexcept;

}  // namespace nattle
