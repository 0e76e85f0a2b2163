// The host objects a hosted plug-in talks back to: the host application, the
// component handler and the byte stream its states travel through.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "com/component_handler.h"
#include "com/host_application.h"
#include "com/stream.h"
#include "vst3/abi/interfaces.h"
#include "vst3/abi/text.h"

namespace vst3host {
namespace {

using namespace vst3::abi;

// createInstance takes ids as mutable char pointers. The result points into the given Uid, which
// has to outlive its use.
char* id_bytes(Uid& id) {
  return reinterpret_cast<char*>(id.bytes);
}

TEST(HostApplication, AnswersItsTwoFacesWithOneCount) {
  auto app = create_host_application("Tamblin");
  ASSERT_TRUE(app);
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(app->queryInterface(nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(app->queryInterface(IHostApplication::iid.data(), nullptr), kInvalidArgument);
  EXPECT_EQ(app->queryInterface(IComponent::iid.data(), &obj), kNoInterface);

  auto support = app.query<IPlugInterfaceSupport>();
  ASSERT_TRUE(support);
  // Different addresses show that the second interface is a separate face of the object, so a
  // pointer to one must not be cast blindly to the other.
  EXPECT_NE(static_cast<void*>(support->get()), static_cast<void*>(app.get()));
  // Either face reaches the same object and count.
  auto back = support->query<IHostApplication>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->get(), app.get());
  // Asking for FUnknown through either face has to give one address, since COM callers compare
  // that pointer to tell whether two interfaces belong to the same object.
  auto unknown = support->query<FUnknown>();
  ASSERT_TRUE(unknown);
  EXPECT_EQ(static_cast<void*>(unknown->get()), static_cast<void*>(app.get()));
  // app, support, back and unknown hold one reference each, which makes 4, so this addRef returns
  // 5.
  EXPECT_EQ(app->addRef(), 5u);
  EXPECT_EQ(app->release(), 4u);
}

TEST(HostApplication, NameIsCutAfter127Units) {
  struct Case {
    std::string name;
    std::u16string expected;
  };
  // The limit counts UTF-16 units. The 200-character name is cut to 127, and the symbol outside
  // the basic plane takes two units, a surrogate pair that has to come through intact.
  const Case cases[] = {
      {"Tamblin", u"Tamblin"},
      {std::string(200, 'x'), std::u16string(127, u'x')},
      {"Tamblin \xF0\x9F\x8E\xB9", u"Tamblin \U0001F3B9"},
  };
  for (const Case& c : cases) {
    auto app = create_host_application(c.name);
    TChar name[128];
    std::fill(std::begin(name), std::end(name), u'?');
    ASSERT_EQ(app->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(name), c.expected);
    // The last unit must be zero for the short names too, although the buffer was filled with
    // question marks.
    EXPECT_EQ(name[127], 0);
    EXPECT_EQ(app->getName(nullptr), kInvalidArgument);
  }
}

TEST(HostApplication, CreatesMessagesOnly) {
  auto app = create_host_application("Tamblin");
  // Local copies, because id_bytes needs an object it may point into without const.
  Uid message = IMessage::iid, unknown = FUnknown::iid, stream = IBStream::iid;
  struct Case {
    char* cid;
    char* iid;
    tresult expected;
  };
  // The two ids fail differently: a class that cannot be created gives kNotImplemented, while a
  // message asked for an interface it lacks gives kNoInterface. A null id is an invalid argument
  // in either position.
  const Case cases[] = {
      {id_bytes(message), id_bytes(message), kResultOk},
      {id_bytes(message), id_bytes(unknown), kResultOk},
      {id_bytes(stream), id_bytes(message), kNotImplemented},
      {id_bytes(message), id_bytes(stream), kNoInterface},
      {nullptr, id_bytes(message), kInvalidArgument},
      {id_bytes(message), nullptr, kInvalidArgument},
  };
  for (const Case& c : cases) {
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(app->createInstance(c.cid, c.iid, &obj), c.expected);
    if (c.expected != kResultOk) {
      EXPECT_EQ(obj, nullptr);
      continue;
    }
    // adopt takes over the reference that createInstance returned, so the message is released once
    // at the end of the pass.
    auto made = ComPtr<IMessage>::adopt(static_cast<IMessage*>(obj));
    EXPECT_STREQ(made->getMessageID(), "");
    EXPECT_NE(made->getAttributes(), nullptr);
  }
  EXPECT_EQ(app->createInstance(id_bytes(message), id_bytes(message), nullptr), kInvalidArgument);
}

TEST(HostApplication, ReportsTheInterfacesTheHostUses) {
  auto app = create_host_application("Tamblin");
  auto support = app.query<IPlugInterfaceSupport>().value();
  // Built from its four 32-bit words and expected to be reported as supported like the named
  // interfaces in the list below.
  const Uid extra = make_iid(0x6DE14B88, 0x03F94F09, 0xA2552F0F, 0x9326593E);
  for (const Uid& id :
       {IComponent::iid, IAudioProcessor::iid, IEditController::iid, IConnectionPoint::iid,
        IUnitInfo::iid, IMidiMapping::iid, IProgramListData::iid, extra})
    EXPECT_EQ(support->isPlugInterfaceSupported(id.data()), kResultOk);
  // An interface that is not reported gives kResultFalse, an ordinary "no", while a null id is an
  // error.
  for (const Uid& id : {IEditController2::iid, IPlugView::iid, IBStream::iid})
    EXPECT_EQ(support->isPlugInterfaceSupported(id.data()), kResultFalse);
  EXPECT_EQ(support->isPlugInterfaceSupported(nullptr), kInvalidArgument);
}

TEST(ComponentHandler, RestartFlagsMoveTheirGenerations) {
  struct Case {
    int32 flags;
    std::uint32_t parameter_values, io, midi_mapping;
  };
  // A change of buses or a reload also moves the MIDI mapping generation, whereas a latency change
  // moves none of the three. In the last row two flags touch the same counters, yet each counter
  // moves by one per call and not by two.
  const Case cases[] = {
      {kParamValuesChanged, 1, 0, 0},
      {kIoChanged, 0, 1, 1},
      {kReloadComponent, 0, 1, 1},
      {kMidiCCAssignmentChanged, 0, 0, 1},
      {kLatencyChanged, 0, 0, 0},
      {kReloadComponent | kIoChanged | kParamValuesChanged, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // A new handler for each row, because the generations and pending flags add up over calls.
    auto face = ComponentHandler::create();
    // Reaches the implementation behind the interface pointer. The reference takes no count here,
    // so face has to stay alive while h is used.
    ComponentHandler& h = ComponentHandler::of(face.get());
    EXPECT_EQ(face->restartComponent(c.flags), kResultOk);
    EXPECT_EQ(h.parameter_values_generation(), c.parameter_values);
    EXPECT_EQ(h.io_generation(), c.io);
    EXPECT_EQ(h.midi_mapping_generation(), c.midi_mapping);
    EXPECT_EQ(h.pending_restart_flags(), static_cast<std::uint32_t>(c.flags));
  }
  auto face = ComponentHandler::create();
  ComponentHandler& h = ComponentHandler::of(face.get());
  face->restartComponent(kIoChanged);
  face->restartComponent(kLatencyChanged);
  // Returns the flags as they stood before clearing, so both bits appear, and removes only the
  // bits in the mask. The I/O flag stays pending.
  EXPECT_EQ(h.clear_restart_flags(kLatencyChanged), std::uint32_t(kIoChanged | kLatencyChanged));
  EXPECT_EQ(h.pending_restart_flags(), std::uint32_t(kIoChanged));
  EXPECT_EQ(face->beginEdit(1), kResultOk);
  EXPECT_EQ(face->endEdit(1), kResultOk);
  EXPECT_TRUE(face.query<IComponentHandler>());
  EXPECT_FALSE(face.query<IEditController>());
}

TEST(ComponentHandler, EditQueueIsBoundedAndDrainsFromTheFront) {
  auto face = ComponentHandler::create();
  ComponentHandler& h = ComponentHandler::of(face.get());
  // Values that are not finite are refused before anything changes: neither the generation nor the
  // queue moves.
  EXPECT_EQ(face->performEdit(1, std::nan("")), kInvalidArgument);
  EXPECT_EQ(face->performEdit(1, std::numeric_limits<double>::infinity()), kInvalidArgument);
  EXPECT_EQ(h.parameter_values_generation(), 0u);
  EXPECT_EQ(h.queued_edit_count(), 0u);
  // The queue holds 4096 edits, so the last 4 of these 4100 are not stored, though the caller
  // still gets kResultOk. The value 1.5 shows that finite values above 1 are accepted.
  for (int i = 0; i < 4100; ++i) EXPECT_EQ(face->performEdit(2, 1.5), kResultOk);
  EXPECT_EQ(h.queued_edit_count(), 4096u);
  EXPECT_EQ(h.parameter_values_generation(), 4100u);  // dropped edits count too
  h.discard_edits(96);
  EXPECT_EQ(h.queued_edit_count(), 4000u);
  // Discarding more than is queued empties the queue instead of wrapping the count below zero.
  h.discard_edits(5000);
  EXPECT_EQ(h.queued_edit_count(), 0u);
}

// Starts each test with an empty stream. Tests that need data replace it with one created from
// bytes.
class ByteStream : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> contents() { return HostByteStream::of(stream.get()).contents(); }
  int64 position() {
    // The -1 start value is not a valid position, so a tell that wrote nothing would be noticed.
    int64 pos = -1;
    EXPECT_EQ(stream->tell(&pos), kResultOk);
    return pos;
  }
  ComPtr<IBStream> stream = HostByteStream::create();
};

TEST_F(ByteStream, WritesOverwriteAndExtend) {
  std::vector<std::uint8_t> ten(10, 0xAB), more(10, 0xCD);
  int32 written = 0;
  EXPECT_EQ(stream->write(ten.data(), 10, &written), kResultOk);
  EXPECT_EQ(written, 10);
  // Writing 10 bytes from position 5 replaces the last 5 and adds 5 more, which leaves 15 bytes
  // and the position at 15. The null count pointers here show that the caller may leave them out.
  EXPECT_EQ(stream->seek(5, kIBSeekSet, nullptr), kResultOk);
  EXPECT_EQ(stream->write(more.data(), 10, nullptr), kResultOk);
  std::vector<std::uint8_t> expected(5, 0xAB);
  expected.insert(expected.end(), 10, 0xCD);
  EXPECT_EQ(contents(), expected);
  EXPECT_EQ(position(), 15);

  // A write past the end fills the gap with zeros; a write of nothing changes nothing.
  auto gap = HostByteStream::create();
  std::uint8_t one = 7;
  // Seeking past the end does not grow the stream by itself. The gap is filled only once a byte is
  // written, which gives 100 zeros and then the 7.
  EXPECT_EQ(gap->seek(100, kIBSeekSet, nullptr), kResultOk);
  EXPECT_EQ(gap->write(&one, 0, &written), kResultOk);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(HostByteStream::of(gap.get()).contents().empty());
  EXPECT_EQ(gap->write(&one, 1, nullptr), kResultOk);
  std::vector<std::uint8_t> padded(100, 0);
  padded.push_back(7);
  EXPECT_EQ(HostByteStream::of(gap.get()).contents(), padded);
}

TEST_F(ByteStream, ReadsWhatIsThereAndNothingPastTheEnd) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  stream = HostByteStream::create(bytes);
  std::uint8_t out[8] = {};
  int32 got = -1;
  EXPECT_EQ(stream->read(out, 3, &got), kResultOk);
  EXPECT_EQ(got, 3);
  // Asks for 8 bytes with 2 left. A short read is still kResultOk, so a caller has to look at the
  // count to find the end.
  EXPECT_EQ(stream->read(out + 3, 8, &got), kResultOk);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 5), std::vector<std::uint8_t>(bytes, bytes + 5));
  EXPECT_EQ(stream->read(out, 8, &got), kResultOk);
  EXPECT_EQ(got, 0);
  // A position past the end reads like the end itself: success with a count of 0.
  EXPECT_EQ(stream->seek(50, kIBSeekSet, nullptr), kResultOk);
  EXPECT_EQ(stream->read(out, 8, &got), kResultOk);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(stream->read(out, 0, nullptr), kResultOk);
  // Null buffers and negative sizes are refused for reads and writes alike, while a read of 0
  // bytes without a count pointer succeeds.
  EXPECT_EQ(stream->read(nullptr, 1, &got), kInvalidArgument);
  EXPECT_EQ(stream->read(out, -1, &got), kInvalidArgument);
  EXPECT_EQ(stream->write(nullptr, 1, nullptr), kInvalidArgument);
  EXPECT_EQ(stream->write(out, -1, nullptr), kInvalidArgument);
  EXPECT_EQ(stream->tell(nullptr), kInvalidArgument);
}

TEST_F(ByteStream, SeeksWithinTheCapacity) {
  const std::uint8_t bytes[20] = {};
  stream = HostByteStream::create(bytes);
  ASSERT_EQ(stream->seek(8, kIBSeekSet, nullptr), kResultOk);
  struct Case {
    int64 pos;
    int32 mode;
    tresult expected;
    int64 position;  // afterwards
  };
  // The rows share one stream, so each starts where the one before left it, and a refused seek
  // keeps that position. 134217728 bytes, 128 MiB, is the last allowed position, and one more
  // gives kOutOfMemory. With 20 bytes stored, -4 from the end lands on 16. Adding the largest
  // int64 to position 16 would overflow, so the sum has to be guarded.
  const Case cases[] = {
      {-1, kIBSeekSet, kInvalidArgument, 8},
      {134217729, kIBSeekSet, kOutOfMemory, 8},
      {134217728, kIBSeekSet, kResultOk, 134217728},
      {0, 3, kInvalidArgument, 134217728},
      {2, kIBSeekSet, kResultOk, 2},
      {3, kIBSeekCur, kResultOk, 5},
      {-6, kIBSeekCur, kInvalidArgument, 5},
      {-4, kIBSeekEnd, kResultOk, 16},
      {std::numeric_limits<int64>::max(), kIBSeekCur, kInvalidArgument, 16},
      {std::numeric_limits<int64>::min(), kIBSeekEnd, kInvalidArgument, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    int64 result = -1;
    EXPECT_EQ(stream->seek(c.pos, c.mode, &result), c.expected);
    // The reported position is compared only after a successful seek. The stream's own position is
    // checked below in both cases.
    if (c.expected == kResultOk) {
      EXPECT_EQ(result, c.position);
    }
    EXPECT_EQ(position(), c.position);
  }
}

TEST_F(ByteStream, RefusesToGrowBeyond128MiB) {
  std::uint8_t byte = 1;
  ASSERT_EQ(stream->seek(134217727, kIBSeekSet, nullptr), kResultOk);
  // Starting at the last byte below the limit, two bytes would end at 134217729. The write is
  // refused as a whole: neither the byte that would fit nor the zero padding before it is stored.
  EXPECT_EQ(stream->write(&byte, 2, nullptr), kOutOfMemory);
  EXPECT_TRUE(contents().empty());
  EXPECT_TRUE(stream.query<IBStream>());
  EXPECT_FALSE(stream.query<IMessage>());
}

}  // namespace
}  // namespace vst3host
