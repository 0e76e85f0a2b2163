// The plug-in's texts at the host boundary: fields cut as hosts need them, the
// state framed within the plug-in's limit, and the editor's typed numbers.

#include "plugin/abi/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/allocation_counter.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/text.h"

namespace nattle::plugin {
namespace {

using plugin_fakes::MemoryStream;
using vst3::abi::kInvalidArgument;
using vst3::abi::kResultFalse;
using vst3::abi::kResultOk;

// The field holds 128 units, so 127 are left for text. With 126 letters before it, the note's pair
// would fill units 127 and 128 and push out the terminator, so the whole pair is dropped. With 125
// letters it just fits.
TEST(HostText, FieldsKeepTheirTerminatorAndNeverSplitAPair) {
  struct Case {
    const char* name;
    std::string text;
    std::u16string expected;
  };
  const std::string note = "\xF0\x9F\x8E\xB5";  // U+1F3B5, a surrogate pair
  const Case cases[] = {
      {"200 ASCII characters", std::string(200, 'a'), std::u16string(127, u'a')},
      {"a pair starting at unit 127", std::string(126, 'b') + note, std::u16string(126, u'b')},
      {"a pair ending at unit 127", std::string(125, 'b') + note,
       std::u16string(125, u'b') + u"\U0001F3B5"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    vst3::abi::TChar field[128];
    // Filling with x first makes the zero check below mean something: the copy itself has to clear
    // everything after the text, not just write one terminator.
    std::fill(std::begin(field), std::end(field), u'x');
    EXPECT_EQ(vst3::abi::copy_to_string128(c.text, field), c.expected.size()) << c.name;
    EXPECT_EQ(std::u16string(field, c.expected.size()), c.expected) << c.name;
    for (std::size_t i = c.expected.size(); i < 128; ++i) ASSERT_EQ(field[i], 0) << c.name;
  }
  // One byte of room leaves space for the terminator alone. A size of zero must write nothing, so
  // the x in the second buffer survives.
  char one[1] = {'x'};
  vst3::abi::copy_to_cstring("Nattle", one, 1);
  EXPECT_EQ(one[0], '\0');
  char none[1] = {'x'};
  vst3::abi::copy_to_cstring("Nattle", none, 0);
  EXPECT_EQ(none[0], 'x');
}

TEST(StateStream, PayloadUpToTheLimitRoundTripsAndOneMoreByteIsRefused) {
  const std::vector<std::uint8_t> full(kMaxStateBytes, 0x5A);
  auto* stream = new MemoryStream;
  stream->chunk = 1000;  // many short calls
  ASSERT_EQ(vst3::abi::write_state_payload(stream->stream(), full, kMaxStateBytes), kResultOk);
  // The four extra bytes are the length written ahead of the payload. The limit counts the payload
  // alone.
  EXPECT_EQ(stream->bytes.size(), kMaxStateBytes + 4);
  EXPECT_EQ(vst3::abi::read_state_payload(stream->stream(), kMaxStateBytes), full);
  stream->release();

  const std::vector<std::uint8_t> over(kMaxStateBytes + 1, 0x5A);
  stream = new MemoryStream;
  EXPECT_EQ(vst3::abi::write_state_payload(stream->stream(), over, kMaxStateBytes),
            kInvalidArgument);
  // The size is checked before the first write, so a refused payload leaves no stray length in the
  // host's stream.
  EXPECT_TRUE(stream->bytes.empty());
  stream->release();

  // The writer refuses this payload, so the oversize frame is built by hand to reach the reader's
  // own check.
  stream = new MemoryStream(MemoryStream::framed(over, std::uint32_t(over.size())));
  {
    // The counter lives only around the read, which keeps the vectors and the stream made above
    // out of the count. Position 4 afterwards shows that reading stopped right after the length.
    testing_support::AllocationCounter counter;
    EXPECT_EQ(vst3::abi::read_state_payload(stream->stream(), kMaxStateBytes), std::nullopt);
    EXPECT_EQ(counter.allocations(), 0u) << "an oversize length allocates nothing";
  }
  EXPECT_EQ(stream->pos, 4u);
  stream->release();
}

TEST(StateStream, AFalseAnswerWithBytesKeepsReadingAndZeroBytesEndIt) {
  const std::vector<std::uint8_t> payload = {'{', '}', ' ', ' ', ' ', ' ', ' '};
  auto* stream = new MemoryStream(MemoryStream::framed(payload, std::uint32_t(payload.size())));
  // Four length bytes and seven of payload arrive in pieces of at most three, each answered with
  // kResultFalse. The reader must go by the bytes delivered, since trusting the result would end
  // it at the first piece.
  stream->chunk = 3;
  stream->answer = kResultFalse;
  EXPECT_EQ(vst3::abi::read_state_payload(stream->stream(), kMaxStateBytes), payload);
  stream->release();

  // The length says 7 but the stream runs dry after 5: the fake then reports 0 bytes.
  std::vector<std::uint8_t> cut = MemoryStream::framed(payload, 7);
  cut.resize(cut.size() - 2);
  stream = new MemoryStream(cut);
  stream->answer = kResultFalse;
  EXPECT_EQ(vst3::abi::read_state_payload(stream->stream(), kMaxStateBytes), std::nullopt);
  stream->release();
}

// Blanks go wherever they stand, a decimal comma becomes a point and U+2212 becomes an ASCII
// minus. Letters stay, so a unit is still there for the parser.
TEST(NumberText, TypedNumbersNormaliseToWhatTheFieldParses) {
  struct Case {
    std::string typed, expected;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: a 3
  // directly after \x92 would become part of the escape.
  const Case cases[] = {
      {" -0,25 ", "-0.25"},
      {"1 000", "1000"},
      {"\xE2\x88\x92"
       "3",
       "-3"},
      {"\t2\xC2\xA0"
       "5\xE3\x80\x80",
       "25"},  // tab, no-break space, ideographic space
      {"1,5 dB", "1.5dB"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_number_text(c.typed), c.expected) << c.typed;
}

TEST(NumberText, ReadoutWeightCountsDigitsAboutTwiceAsWideAsOtherCharacters) {
  EXPECT_FLOAT_EQ(readout_text_weight("00:03.2", 0.0f), 5 * 1.38f + 2 * 0.63f);
  EXPECT_FLOAT_EQ(readout_text_weight("", 2.5f), 2.5f);
  // The minus sign is three bytes but weighs as one character. With the space, d and B it makes
  // four narrow ones beside a single digit.
  EXPECT_FLOAT_EQ(readout_text_weight("\xE2\x88\x92"
                                      "1 dB",
                                      0.0f),
                  1.38f + 4 * 0.63f);
}

}  // namespace
}  // namespace nattle::plugin
