/*
 * Checks read_legacy_state against an eight-byte blob: four magic bytes, a two-byte little-endian
 * version, a factory sound index and that index's bitwise inverse. Accepted blobs give a whole
 * Program, anything else an empty optional.
 */
#include "nattle/infra/legacy_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace nattle {
namespace {

TEST(LegacyState, NamesOneFactorySoundInA) {
  // Index 5 is followed by its inverse 0xFA, since 0x05 ^ 0xFA = 0xFF. The last index accepted is
  // 71, with inverse 0xB8.
  const std::vector<std::uint8_t> blob{'V', 'O', 'V', 'A', 0x01, 0x00, 0x05, 0xFA};
  const std::optional<Program> p = read_legacy_state(blob);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scenes[0], *Scene::from_factory(5));
  EXPECT_EQ(p->scenes[1], Scene::default_scene());
  EXPECT_EQ(p->selected, Version::A);
  EXPECT_EQ(p->morph, 0.0f);
  EXPECT_TRUE(p->is_valid());
  EXPECT_TRUE(read_legacy_state(std::vector<std::uint8_t>{'V', 'O', 'V', 'A', 1, 0, 71, 0xB8}));
}

TEST(LegacyState, RefusesAnythingElse) {
  // Index 72 has a correct inverse, so its range alone refuses it.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"wrong inverse", {'V', 'O', 'V', 'A', 0x01, 0x00, 0x05, 0xFB}},
      {"ninth byte", {'V', 'O', 'V', 'A', 0x01, 0x00, 0x05, 0xFA, 0x00}},
      {"seven bytes", {'V', 'O', 'V', 'A', 0x01, 0x00, 0x05}},
      {"index 72", {'V', 'O', 'V', 'A', 0x01, 0x00, 0x48, 0xB7}},
      {"version 2", {'V', 'O', 'V', 'A', 0x02, 0x00, 0x05, 0xFA}},
      {"version 256", {'V', 'O', 'V', 'A', 0x00, 0x01, 0x05, 0xFA}},
      {"lower-case magic", {'v', 'O', 'V', 'A', 0x01, 0x00, 0x05, 0xFA}},
      {"empty", {}},
  };
  for (const Case& c : cases) EXPECT_FALSE(read_legacy_state(c.bytes)) << c.what;
}

}  // namespace
}  // namespace nattle
