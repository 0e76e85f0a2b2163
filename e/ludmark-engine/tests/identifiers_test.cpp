// Track, clip and asset identifiers: distinct types, random version-4 values and
// the textual forms their codec reads and writes.

#include "ludmark/domain/identifiers.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "ludmark/domain/identifier_codec.h"
#include "record_testing.h"

namespace ludmark {
namespace {

// Shows that the three identifier kinds are separate types around a 128-bit UUID, so passing a
// track where an asset is wanted does not compile, and that their codec takes several spellings
// but writes one. Values come from generate() or from JSON text; debug_text puts the type name
// around the UUID, while the codec writes the plain quoted form. Nil can be read like other
// values, though a generated identifier must not be nil.
static_assert(!std::is_same_v<TrackId, ClipId> && !std::is_same_v<ClipId, AssetId> &&
              !std::is_convertible_v<TrackId, AssetId>);

TEST(Identifiers, NewOnesAreRandomVersionFourUuids) {
  const TrackId a = TrackId::generate();
  const TrackId b = TrackId::generate();
  EXPECT_NE(a, b);
  for (const TrackId& id : {a, b}) {
    // The version is the first digit of the last four in the high word: 0x67e5504410b1426f ends in
    // 426f, and 0x426f >> 12 is 4. The variant is the top two bits of the low word.
    EXPECT_EQ((id.uuid.high >> 12) & 0xF, 4u);  // version nibble
    EXPECT_EQ(id.uuid.low >> 62, 0b10u);        // variant bits
    EXPECT_FALSE(id.is_nil());
  }
}

TEST(Identifiers, MessagesNameTracksAndClipsByTheirDebugForm) {
  const base::Uuid uuid{0x67e5504410b1426full, 0x9247bb680e5fe0c8ull};
  EXPECT_EQ(debug_text(TrackId{uuid}), "TrackId(67e55044-10b1-426f-9247-bb680e5fe0c8)");
  EXPECT_EQ(debug_text(ClipId{uuid}), "ClipId(67e55044-10b1-426f-9247-bb680e5fe0c8)");
}

TEST(Identifiers, CodecReadsEveryFormAndWritesTheHyphenatedOne) {
  constexpr const char* kWritten = R"("67e55044-10b1-426f-9247-bb680e5fe0c8")";
  for (const char* text :
       {R"("67e5504410b1426f9247bb680e5fe0c8")", R"("67E55044-10B1-426F-9247-BB680E5FE0C8")",
        R"("{67e55044-10b1-426f-9247-bb680e5fe0c8}")",
        R"("URN:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8")"}) {
    auto id = IdentifierCodec<ClipId>::read(testing::parsed(text));
    ASSERT_TRUE(id) << text << ": " << id.error().text();
    EXPECT_EQ(testing::text_of<IdentifierCodec<ClipId>>(*id), kWritten);
  }
  auto nil =
      IdentifierCodec<AssetId>::read(testing::parsed(R"("00000000000000000000000000000000")"));
  ASSERT_TRUE(nil);
  EXPECT_TRUE(nil->is_nil());

  auto number = testing::error_of<IdentifierCodec<AssetId>>(testing::parsed("7"));
  ASSERT_TRUE(number);
  EXPECT_EQ(number->text(),
            "invalid type: integer `7`, expected a formatted UUID string at line 1 column 1");
  auto short_text = testing::error_of<IdentifierCodec<TrackId>>(testing::parsed(R"("67e5")"));
  ASSERT_TRUE(short_text);
  // rfind limited to position 0 tests for a prefix, which leaves the detail after it open.
  EXPECT_EQ(short_text->message.rfind("UUID parsing failed: ", 0), 0u);
}

}  // namespace
}  // namespace ludmark
