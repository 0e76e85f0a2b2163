/*
 * Recognises a short binary state by its size, leading tag, version and check byte, and turns its
 * factory index into a program with that sound in slot A.
 */
#include "nattle/infra/legacy_state.h"

namespace nattle {

std::optional<Program> read_legacy_state(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() != kLegacyStateBytes) return std::nullopt;
  if (bytes[0] != 'V' || bytes[1] != 'O' || bytes[2] != 'V' || bytes[3] != 'A') return std::nullopt;
  const unsigned version = unsigned(bytes[4]) | unsigned(bytes[5]) << 8;
  const std::uint8_t index = bytes[6];
  // The check byte is the inverted index: 0x05 needs 0xFA.
  if (version != 1 || (index ^ 0xFF) != bytes[7]) return std::nullopt;
  const std::optional<Scene> sound = Scene::from_factory(index);  // none above 71
  if (!sound) return std::nullopt;
  Program p;
  p.morph = 0.0f;
  p.scenes = {*sound, Scene::default_scene()};
  p.selected = Version::A;
  return p;
}

}  // namespace nattle
