/*
 * Drives the stream loops and the state payload functions against an in-memory stream that follows
 * a script, so short transfers, unusual result codes and impossible counts can be produced at
 * will. A table row supplies the steps, the function under test pulls them through the stream's
 * interface table, and the test then checks the returned result and the bytes held in the stream.
 * The stream's destructor is private, so each test creates it with new and ends it with release().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vst3/abi/com_object.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/stream.h"

namespace vst3::abi {
namespace {

// A stream that answers each call with the next scripted result and moves at most the
// scripted number of bytes (or reports an out-of-range count when told to).
class ScriptedStream final : public ComObject<ScriptedStream, 1> {
  // The friendship gives the base class access to the private members, the destructor among them.
  friend ComObject;

 public:
  struct Step {
    tresult result;
    int32 max_bytes;      // bytes moved at most
    int32 report = -100;  // reported count when not -100 (to report nonsense)
  };
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IBStream::iid, 0}};

  explicit ScriptedStream(std::vector<Step> steps)
      : ComObject({&kTable}), steps_(std::move(steps)) {}

  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) {
    const Step s = next();
    // The smallest of the request, the step's cap and the bytes left after pos. With ten bytes
    // stored and a cap of 3, a ten-byte read arrives as 3, 3, 3 and 1.
    const int32 n = std::min<int32>({numBytes, s.max_bytes, static_cast<int32>(data.size() - pos)});
    // A negative cap must not reach the size_t cast, where it would turn into a huge length, so
    // both the copy and the advance treat it as 0.
    std::memcpy(buffer, data.data() + pos, static_cast<std::size_t>(std::max(n, 0)));
    pos += static_cast<std::size_t>(std::max(n, 0));
    *numBytesRead = s.report != -100 ? s.report : n;
    return s.result;
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    const Step s = next();
    const int32 n = std::min(numBytes, s.max_bytes);
    auto* b = static_cast<unsigned char*>(buffer);
    data.insert(data.end(), b, b + std::max(n, 0));
    *numBytesWritten = s.report != -100 ? s.report : n;
    return s.result;
  }
  // With no seeking or telling, the functions under test have to work strictly forwards. A test
  // that wants to rewind sets pos itself.
  tresult seek(int64, int32, int64*) { return kNotImplemented; }
  tresult tell(int64*) { return kNotImplemented; }

  IBStream* stream() { return face_as<IBStream, 0>(); }

  std::vector<unsigned char> data;
  std::size_t pos = 0;
  // Reads and writes share this counter, and next() takes the step index from it, so setting it to
  // 0 also restarts the script.
  int calls = 0;

  static constexpr IBStreamVtbl kTable{
      unknown_slots<0>(), entry<0, &ScriptedStream::read>, entry<0, &ScriptedStream::write>,
      entry<0, &ScriptedStream::seek>, entry<0, &ScriptedStream::tell>};

 private:
  ~ScriptedStream() = default;
  // Counts the call first, which makes calls - 1 the index of the step. The last step repeats for
  // as long as calls keep coming, so a single step of 3 bytes describes a stream that is short
  // every time. An empty script answers success with a cap far above any size used here.
  Step next() {
    ++calls;
    return steps_.empty() ? Step{kResultOk, 1 << 30}
                          : steps_[std::min<std::size_t>(calls - 1, steps_.size() - 1)];
  }
  std::vector<Step> steps_;
};

const unsigned char kBytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST(StreamLoops, WriteAllContinuesAfterShortWrites) {
  struct Case {
    const char* name;
    std::vector<ScriptedStream::Step> steps;
    bool ok;
    std::size_t written;
  };
  // A write needs kResultOk on every call: in the third row the second call moves the remaining
  // bytes but answers kResultFalse, and the whole write fails. The zero-byte step repeats without
  // end, so the loop has to give up on a count of 0. The last row moves all ten bytes but claims
  // 11, and a count above the request is a failure.
  const Case cases[] = {
      {"one call", {{kResultOk, 100}}, true, 10},
      {"short chunks", {{kResultOk, 3}}, true, 10},
      {"false answer", {{kResultOk, 4}, {kResultFalse, 100}}, false, 104},
      {"zero bytes reported", {{kResultOk, 0}}, false, 0},
      {"more than asked reported", {{kResultOk, 10, 11}}, false, 10},
  };
  for (const Case& c : cases) {
    auto* s = new ScriptedStream(c.steps);
    EXPECT_EQ(stream_write_all(s->stream(), kBytes, sizeof kBytes), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(s->data, std::vector<unsigned char>(kBytes, kBytes + 10)) << c.name;
    }
    s->release();
  }
}

TEST(StreamLoops, ReadExactAcceptsFalseWhileBytesArrive) {
  struct Case {
    const char* name;
    std::vector<ScriptedStream::Step> steps;
    bool ok;
  };
  // Unlike the write loop, the read loop takes kResultFalse as long as bytes come with it;
  // kResultFalse with 0 bytes is the end of the stream. A real failure code loses even when all
  // ten bytes were delivered.
  const Case cases[] = {
      {"one call", {{kResultOk, 100}}, true},
      {"false with the bytes", {{kResultFalse, 100}}, true},
      {"short chunks", {{kResultOk, 3}}, true},
      {"stream ends early", {{kResultOk, 4}, {kResultFalse, 0}}, false},
      {"failure code", {{kInternalError, 100}}, false},
      {"negative count", {{kResultOk, 10, -1}}, false},
  };
  for (const Case& c : cases) {
    auto* s = new ScriptedStream(c.steps);
    s->data.assign(kBytes, kBytes + 10);
    unsigned char out[10] = {};
    EXPECT_EQ(stream_read_exact(s->stream(), out, sizeof out), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::memcmp(out, kBytes, 10), 0) << c.name;
    }
    s->release();
  }
}

TEST(StreamLoops, ZeroBytesSucceedAtOnceAndNullStreamsFail) {
  // An empty script would answer success, so only the call counter can show that a zero-length
  // request never reached the stream.
  auto* s = new ScriptedStream({});
  unsigned char out[1];
  EXPECT_TRUE(stream_read_exact(s->stream(), out, 0));
  EXPECT_TRUE(stream_write_all(s->stream(), kBytes, 0));
  EXPECT_EQ(s->calls, 0);
  EXPECT_FALSE(stream_read_exact(nullptr, out, 1));
  EXPECT_FALSE(stream_write_all(nullptr, kBytes, 1));
  s->release();
}

// The product's limit holds both ways: a payload above it is refused with nothing
// written (not a short or zero-length record reported as success), and a stored
// length above it is refused before a payload byte is read.
TEST(StatePayload, LimitRefusesBeforeAnyByteMoves) {
  const std::vector<std::uint8_t> payload(10, 7);
  struct Case {
    const char* name;
    std::size_t limit;
    tresult written;
    std::size_t bytes;
  };
  // Ten payload bytes follow a four-byte length, hence 14 bytes in the stream. With a limit of 9
  // not even the length is written.
  const Case cases[] = {
      {"at the limit", 10, kResultOk, 14},
      {"one above", 9, kInvalidArgument, 0},
  };
  for (const Case& c : cases) {
    auto* s = new ScriptedStream({});
    EXPECT_EQ(write_state_payload(s->stream(), payload, c.limit), c.written) << c.name;
    EXPECT_EQ(s->data.size(), c.bytes) << c.name;
    s->release();
  }
  EXPECT_EQ(write_state_payload(nullptr, payload, 10), kInvalidArgument);

  auto* s = new ScriptedStream({});
  ASSERT_EQ(write_state_payload(s->stream(), payload, 10), kResultOk);
  EXPECT_EQ(read_state_payload(s->stream(), 10), payload);
  // The read before this left pos at 14. Going back to 0 offers the same stored length of 10
  // again, this time against a limit of 9.
  s->pos = 0;
  s->calls = 0;
  EXPECT_EQ(read_state_payload(s->stream(), 9), std::nullopt);
  EXPECT_EQ(s->pos, 4u);  // the length only
  s->release();
}

}  // namespace
}  // namespace vst3::abi
