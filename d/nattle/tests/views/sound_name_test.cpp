// Naming the heard sound: a library preset matched without Input and Bypass, the
// selected preset winning a tie, factory sounds and the Original against Custom.

#include "views/commands/sound_name.h"

#include <gtest/gtest.h>

#include <vector>

#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"

namespace nattle::views {
namespace {

namespace id = fx::mixbus;

// The tag becomes the low part of the id, which tells apart entries that hold equal patches.
LibraryEntry preset(std::string name, const Patch& patch, std::uint8_t tag) {
  LibraryEntry e;
  e.name = std::move(name);
  e.patch = patch;
  e.id.low = tag;
  return e;
}

// One parameter away from the default, so a match with this patch cannot be mistaken for the
// Original.
Patch warm_patch() {
  Patch p = Scene::default_scene().patch;
  p.set_param(id::kBassFrequency, 200.0f);
  return p;
}

TEST(NattleSoundName, NamesFollowTheRules) {
  const ostrel::Catalog catalog = components::nattle_catalog(ostrel::Language::English);
  const Patch warm = warm_patch();
  const std::vector<LibraryEntry> library{preset("First warm", warm, 1),
                                          preset("Second warm", warm, 2)};
  // Differs from both warm presets only in Input and Bypass, so they tie. With nothing selected,
  // the first in library order wins.
  Scene heard_warm{warm, std::nullopt};
  heard_warm.patch.set_param(id::kInput, 3.0f);
  heard_warm.patch.set_param(id::kBypass, 1.0f);
  Scene limiter_on = Scene::default_scene();
  limiter_on.patch.set_param(id::kLimiterEnabled, 1.0f);
  // Input is ignored against presets but counts against the Original: at Input 2 this is Custom
  // with an empty library, yet matches a preset stored at Input 0.
  Scene louder_default = Scene::default_scene();
  louder_default.patch.set_param(id::kInput, 2.0f);
  const Scene factory = *Scene::from_factory(20);
  // A library entry with the very same patch under another name, to show that the factory name
  // takes precedence.
  const std::vector<LibraryEntry> holds_factory{preset("Copy", factory.patch, 3)};
  const std::vector<LibraryEntry> holds_louder{preset(
      "Hot",
      [&] {
        Patch p = louder_default.patch;
        p.set_param(id::kInput, 0.0f);
        return p;
      }(),
      4)};
  // Equals the id of "Second warm", whose tag is 2; selection goes by id, not by name or position.
  base::Uuid second;
  second.low = 2;

  const struct {
    const char* name;
    std::span<const LibraryEntry> library;
    std::optional<base::Uuid> selected;
    Scene sound;
    std::string want;
  } cases[] = {
      {"input and bypass ignored", library, std::nullopt, heard_warm, "First warm"},
      {"selected wins a tie", library, second, heard_warm, "Second warm"},
      {"limiter on is custom", library, std::nullopt, limiter_on, "Custom"},
      {"default is original", library, std::nullopt, Scene::default_scene(), "Original"},
      {"changed input is custom", {}, std::nullopt, louder_default, "Custom"},
      {"changed input matches a preset", holds_louder, std::nullopt, louder_default, "Hot"},
      {"factory keeps its name", holds_factory, std::nullopt, factory, "808 Pocket"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sound_name(catalog, {c.library, c.selected}, c.sound), c.want) << c.name;
  }
}

}  // namespace
}  // namespace nattle::views
