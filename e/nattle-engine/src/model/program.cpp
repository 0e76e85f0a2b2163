/*
 * Holds the editing rules for a program: two scenes, a morph position that blends them into the
 * heard patch, and a selected scene that takes the edits. An edit made between the scenes first
 * bakes the blend into the selected scene and moves morph to that scene's end, so the edit starts
 * from what was heard. Input and Bypass are kept the same in both scenes by the edits here and
 * need no baking.
 */
#include "nattle/model/program.h"

#include <cmath>

namespace nattle {

namespace {

using fx::mixbus::factory_patches;
using fx::mixbus::kFactoryCount;
using fx::mixbus::param_info;
namespace id = fx::mixbus;

// Equal in one parameter: the same stored value, or normalised values within
// 1e-6 (a NaN difference is unequal).
bool same_param(const Patch& a, const Patch& b, unsigned param) noexcept {
  if (a.param(param) == b.param(param)) return true;
  const float d = std::fabs(a.normalized_param(param) - b.normalized_param(param));
  return d <= 1e-6f;
}

// Equal in every parameter but Bypass (id 38).
bool same_sound(const Patch& a, const Patch& b) noexcept {
  for (unsigned param = 0; param < id::kBypass; ++param)
    if (!same_param(a, b, param)) return false;
  return true;
}

}  // namespace

Scene Scene::default_scene() noexcept {
  Scene s{Patch::default_patch(), std::nullopt};
  s.patch.set_param(id::kLimiterEnabled, 0.0f);
  return s;
}

// The index is kept as the scene's preset, which differs_from_preset later compares against.
std::optional<Scene> Scene::from_factory(std::uint64_t index) noexcept {
  if (index >= kFactoryCount) return std::nullopt;
  return Scene{factory_patches()[index], static_cast<std::uint8_t>(index)};
}

// A scene without a preset, or with an index out of range, counts as different. A change of Bypass
// alone does not.
bool Scene::differs_from_preset() const noexcept {
  if (!preset || *preset >= kFactoryCount) return true;
  return !same_sound(patch, factory_patches()[*preset]);
}

Patch Program::heard_patch() const noexcept {
  return Patch::blend(scenes[0].patch, scenes[1].patch, morph);
}

Patch Program::heard_patch(SceneMemos& memos) const noexcept {
  return Patch::blend(scenes[0].patch, scenes[1].patch, morph, memos[0], memos[1]);
}

// Compares the blend, not a single scene. If several factory patches match, the lowest index is
// returned.
std::optional<std::uint8_t> Program::matching_factory_preset() const noexcept {
  const Patch heard = heard_patch();
  for (unsigned index = 0; index < kFactoryCount; ++index)
    if (same_sound(heard, factory_patches()[index])) return static_cast<std::uint8_t>(index);
  return std::nullopt;
}

// A caller that passes heard must pass the current blend, as it is stored unchecked. With morph
// 0.3 and B selected, B receives the blend, loses its preset and morph becomes 1.
void Program::bake_blend(const Patch* heard) noexcept {
  // Written as a negation so that a NaN morph also returns here.
  if (!(morph > 0.0f && morph < 1.0f)) return;
  Scene& s = selected_scene();
  s.patch = heard != nullptr ? *heard : heard_patch();
  s.preset.reset();
  morph = selected == Version::A ? 0.0f : 1.0f;
}

void Program::set_param(unsigned param, float value, const Patch* heard) noexcept {
  // Both scenes get the value, so the blend has nothing to mix for these two and morph can stay
  // where it is.
  if (param == id::kInput || param == id::kBypass) {
    scenes[0].patch.set_param(param, value);
    scenes[1].patch.set_param(param, value);
    return;
  }
  bake_blend(heard);
  selected_scene().patch.set_param(param, value);
}

bool Program::edit_param(unsigned param, float value) noexcept {
  // Taken before the edit, so the tests below see the values as they were heard until now.
  const Patch heard = heard_patch();
  if (heard.param(param) == param_info(param).sanitize(value)) return false;
  set_param(param, value);
  if (param == id::kAmount || param == id::kInput || param == id::kBypass) return true;
  const auto section = static_cast<unsigned>(param_info(param).section);
  // Relies on the section switches having consecutive ids in the same order as the sections.
  const unsigned section_switch = id::kToneEnabled + section;
  // Editing a setting of a section that is off turns the section on. The switch itself is exempt,
  // or it could not be edited on its own terms.
  if (param != section_switch && heard.param(section_switch) == 0.0f)
    set_param(section_switch, 1.0f);
  // An edit of a compressor or saturator setting must be heard: a parallel mix
  // of 0 would hide it.
  if (param >= id::kThreshold && param <= id::kSidechainLowCut &&
      heard.param(id::kCompressionMix) == 0.0f)
    set_param(id::kCompressionMix, 75.0f);
  if ((param == id::kDrive || param == id::kAsymmetry) && heard.param(id::kSaturationMix) == 0.0f)
    set_param(id::kSaturationMix, 50.0f);
  return true;
}

// Input and Bypass are carried over from the heard patch, so loading a scene does not change them.
// The new morph is returned to the caller.
float Program::apply_to_selected(Scene scene) noexcept {
  const Patch heard = heard_patch();
  scene.patch.set_param(id::kInput, heard.param(id::kInput));
  scene.patch.set_param(id::kBypass, heard.param(id::kBypass));
  selected_scene() = scene;
  morph = selected == Version::A ? 0.0f : 1.0f;
  return morph;
}

void Program::set_morph(float value) noexcept {
  if (std::isnan(value)) return;
  morph = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  // The selection follows morph only at the two ends; in between the earlier choice stays.
  if (morph == 0.0f) selected = Version::A;
  if (morph == 1.0f) selected = Version::B;
}

float Program::normalized_value(unsigned param) const noexcept {
  // The blend is not read from the patches: it is morph in percent, so 0.25 is mapped as 25.
  if (param == id::kBlend) return param_info(id::kBlend).to_normalized(morph * 100.0f);
  const float heard = Patch::blended_param(scenes[0].patch, scenes[1].patch, morph, param);
  return param_info(param).to_normalized(heard);
}

// Returns false if the value is not finite or is practically the heard one. That matters because
// set_param would otherwise bake the blend and move morph for an edit that changes nothing.
bool Program::set_plain_value(unsigned param, float plain, const Patch* heard) noexcept {
  if (!std::isfinite(plain)) return false;
  const fx::mixbus::ParamInfo info = param_info(param);
  const float v = info.sanitize(plain);
  // The heard plain value, whose mapping is normalized_value(param). Values far
  // apart are told without a logarithm: automation ramps move every frame.
  const float now = param == id::kBlend
                        ? morph * 100.0f
                        : Patch::blended_param(scenes[0].patch, scenes[1].patch, morph, param);
  if (!info.normalized_apart(info.sanitize(now), v) &&
      std::fabs(info.to_normalized(now) - info.to_normalized(v)) < 2e-7f)
    return false;
  if (param == id::kBlend) {
    set_morph(v * 0.01f);
  } else {
    set_param(param, v, heard);
  }
  return true;
}

bool Program::is_valid() const noexcept {
  for (const Scene& s : scenes) {
    if (!s.patch.is_clean()) return false;
    if (s.preset && *s.preset >= kFactoryCount) return false;
  }
  // A NaN morph fails both comparisons and is therefore invalid.
  return morph >= 0.0f && morph <= 1.0f;
}

Program initial_program() noexcept {
  Program p;
  // Dereferencing the result needs at least one factory patch, since from_factory gives nullopt
  // for an index out of range.
  p.scenes = {Scene::default_scene(), *Scene::from_factory(0)};
  return p;
}

}  // namespace nattle
