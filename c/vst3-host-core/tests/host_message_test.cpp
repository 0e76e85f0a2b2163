/*
 * Exercises the message object that create_host_message returns, together with the attribute list
 * it hands out. Both are reference counted and used through their interface pointers. The tests
 * fix which result code answers which problem: kInvalidArgument for bad pointers, sizes or ids,
 * and kResultFalse for a value that is not there. They also check how long returned pointers stay
 * readable and that several threads may use one message at once.
 */
#include "vst3host/host_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vst3/abi/text.h"

namespace vst3host {
namespace {

using namespace vst3::abi;

// Gives each test a new message with a count of 1. The list comes from getAttributes without a
// reference of its own, so TearDown releases the message alone, and a test that needs the list for
// longer must add a reference.
class HostMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    message = create_host_message();
    ASSERT_NE(message, nullptr);
    list = message->getAttributes();
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    // Null when creation failed or when the test has already given up the last reference, where a
    // second release would touch a destroyed object.
    if (message != nullptr) message->release();
  }
  IMessage* message = nullptr;
  IAttributeList* list = nullptr;
};

TEST_F(HostMessageTest, QueryInterfaceAnswersOnlyItsOwnInterfaces) {
  EXPECT_EQ(message->queryInterface(IMessage::iid.data(), nullptr), kInvalidArgument);
  // A non-null start value shows that a refused query writes null to the output.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(message->queryInterface(nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  // The list is an object of its own, reached through getAttributes and not by querying the
  // message.
  EXPECT_EQ(message->queryInterface(IAttributeList::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(message->queryInterface(FUnknown::iid.data(), &obj), kResultOk);
  EXPECT_EQ(obj, message);
  // A successful query adds a reference, which has to be given back for the count to end at zero.
  message->release();
  EXPECT_EQ(list->queryInterface(IAttributeList::iid.data(), &obj), kResultOk);
  EXPECT_EQ(obj, list);
  list->release();
}

TEST_F(HostMessageTest, CountsReferencesAndDiesAtZero) {
  // Creation already holds one reference, so the first addRef returns 2.
  EXPECT_EQ(message->addRef(), 2u);
  EXPECT_EQ(message->addRef(), 3u);
  EXPECT_EQ(message->release(), 2u);
  EXPECT_EQ(message->release(), 1u);
  EXPECT_EQ(message->release(), 0u);
  message = nullptr;
}

TEST_F(HostMessageTest, AttributeListOutlivesTheMessageWhileHeld) {
  // With this reference the list stays usable after the message's last release. The final release
  // returns 0, so nothing else still holds the list.
  list->addRef();
  message->release();
  message = nullptr;
  EXPECT_EQ(list->setInt("k", 5), kResultOk);
  int64 v = 0;
  EXPECT_EQ(list->getInt("k", &v), kResultOk);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(list->release(), 0u);
}

TEST_F(HostMessageTest, MessageIdPointersStayValidAfterChanges) {
  EXPECT_STREQ(message->getMessageID(), "");
  message->setMessageID("a");
  // Kept across the next setMessageID call: the old pointer must still read "a" after the id has
  // become "b".
  const char* first = message->getMessageID();
  message->setMessageID("b");
  EXPECT_STREQ(first, "a");
  EXPECT_STREQ(message->getMessageID(), "b");
  // A null id is stored as an empty string, so getMessageID still returns a readable pointer.
  message->setMessageID(nullptr);
  EXPECT_STREQ(message->getMessageID(), "");
}

// A float and an integer can share the name "gain". Reading the type that was not set gives
// kResultFalse and leaves the caller's 42 alone, and setting the integer later does not disturb
// the float.
TEST_F(HostMessageTest, ScalarsLiveInSeparateNameSpaces) {
  EXPECT_EQ(list->setFloat("gain", 0.5), kResultOk);
  int64 i = 42;
  EXPECT_EQ(list->getInt("gain", &i), kResultFalse);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(list->setInt("gain", -7), kResultOk);
  double f = 0;
  EXPECT_EQ(list->getFloat("gain", &f), kResultOk);
  EXPECT_EQ(f, 0.5);
  EXPECT_EQ(list->getInt("gain", &i), kResultOk);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(list->getInt("gain", nullptr), kInvalidArgument);
}

TEST_F(HostMessageTest, GetStringWritesWhatFitsAndATerminator) {
  EXPECT_EQ(list->setString("name", u"hello"), kResultOk);
  struct Case {
    uint32 size_in_bytes;
    tresult result;
    std::u16string expected;
  };
  // Sizes are in bytes and a unit takes two. 7 bytes hold three whole units, so "he" and the
  // terminator fit, 12 bytes are just enough for "hello", and 2 bytes leave room for the
  // terminator only. A single byte cannot hold even that and is refused.
  const Case cases[] = {
      {2, kResultOk, u""},        {7, kResultOk, u"he"},          {12, kResultOk, u"hello"},
      {256, kResultOk, u"hello"}, {1, kInvalidArgument, u"xxxx"},
  };
  for (const Case& c : cases) {
    char16_t buf[128];
    std::fill(buf, buf + 128, u'x');
    // Ends the filler after four units, so a buffer that was not written reads back as "xxxx".
    buf[4] = 0;
    EXPECT_EQ(list->getString("name", buf, c.size_in_bytes), c.result) << c.size_in_bytes;
    EXPECT_EQ(std::u16string(buf), c.expected) << c.size_in_bytes;
    if (c.result == kResultOk && c.expected.size() + 1 < 128) {
      // Nothing past the terminator is touched.
      EXPECT_EQ(buf[c.expected.size() + 1], c.expected.size() + 1 == 4 ? u'\0' : u'x');
    }
  }
  char16_t buf[8];
  EXPECT_EQ(list->getString("absent", buf, sizeof buf), kResultFalse);
  EXPECT_EQ(list->setString("name", nullptr), kInvalidArgument);
}

TEST_F(HostMessageTest, LongStringsKeepTheirFirst65535Units) {
  std::u16string big(70000, u'z');
  EXPECT_EQ(list->setString("big", big.c_str()), kResultOk);
  // Larger than the source string, so the cut to 65535 units comes from the list and not from the
  // buffer size.
  std::vector<char16_t> out(70001, u'x');
  EXPECT_EQ(list->getString("big", out.data(), static_cast<uint32>(out.size() * 2)), kResultOk);
  EXPECT_EQ(std::u16string(out.data()).size(), kMaxAttributeStringUnits);
}

TEST_F(HostMessageTest, BinaryBlocksStayValidAfterOverwrite) {
  const unsigned char one[3] = {1, 2, 3};
  const unsigned char two[2] = {9, 9};
  EXPECT_EQ(list->setBinary("blob", one, 3), kResultOk);
  const void* data = nullptr;
  uint32 size = 0;
  EXPECT_EQ(list->getBinary("blob", &data, &size), kResultOk);
  EXPECT_EQ(size, 3u);
  // Replacing the block must not free the first one, because the pointer from the earlier
  // getBinary is read again below.
  EXPECT_EQ(list->setBinary("blob", two, 2), kResultOk);
  EXPECT_EQ(std::memcmp(data, one, 3), 0);
  const void* now = nullptr;
  EXPECT_EQ(list->getBinary("blob", &now, &size), kResultOk);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(std::memcmp(now, two, 2), 0);
}

TEST_F(HostMessageTest, BinaryChecksSizeAndPointers) {
  const unsigned char byte = 0;
  // Only one byte stands behind this pointer, so the size has to be refused before anything is
  // copied.
  EXPECT_EQ(list->setBinary("big", &byte, kMaxAttributeBinaryBytes + 1), kInvalidArgument);
  EXPECT_EQ(list->setBinary("null", nullptr, 1), kInvalidArgument);
  // A null pointer is accepted when the size is 0, and the entry then exists with size 0, unlike
  // "absent".
  EXPECT_EQ(list->setBinary("empty", nullptr, 0), kResultOk);
  const void* data = nullptr;
  uint32 size = 99;
  EXPECT_EQ(list->getBinary("empty", &data, &size), kResultOk);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(list->getBinary("empty", nullptr, &size), kInvalidArgument);
  EXPECT_EQ(list->getBinary("empty", &data, nullptr), kInvalidArgument);
  EXPECT_EQ(list->getBinary("absent", &data, &size), kResultFalse);
}

TEST_F(HostMessageTest, EveryMethodRefusesBadAttributeIds) {
  // Besides null, these are ids that are not valid UTF-8: a lead byte with nothing after it, and
  // 0xFF, which UTF-8 never uses.
  const char* bad_ids[] = {nullptr, "\xC3", "a\xFF"};
  for (const char* id : bad_ids) {
    int64 i;
    double f;
    char16_t s[8];
    const void* d;
    uint32 n;
    const unsigned char byte = 1;
    EXPECT_EQ(list->setInt(id, 1), kInvalidArgument);
    EXPECT_EQ(list->getInt(id, &i), kInvalidArgument);
    EXPECT_EQ(list->setFloat(id, 1), kInvalidArgument);
    EXPECT_EQ(list->getFloat(id, &f), kInvalidArgument);
    EXPECT_EQ(list->setString(id, u"x"), kInvalidArgument);
    EXPECT_EQ(list->getString(id, s, sizeof s), kInvalidArgument);
    EXPECT_EQ(list->setBinary(id, &byte, 1), kInvalidArgument);
    EXPECT_EQ(list->getBinary(id, &d, &n), kInvalidArgument);
  }
}

TEST_F(HostMessageTest, ConcurrentWritersAndReadersKeepTheListConsistent) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      // Four threads share two names, so each name has two writers competing for it.
      const std::string id = "k" + std::to_string(t % 2);
      for (int i = 0; i < 500; ++i) {
        list->setInt(id.c_str(), i);
        int64 v;
        // The value is not checked, since the other thread on this name may have written in
        // between.
        list->getInt(id.c_str(), &v);
        const unsigned char b = static_cast<unsigned char>(i);
        list->setBinary(id.c_str(), &b, 1);
        message->setMessageID(id.c_str());
        EXPECT_NE(message->getMessageID(), nullptr);
      }
    });
  }
  for (auto& th : threads) th.join();
  int64 v = -1;
  EXPECT_EQ(list->getInt("k0", &v), kResultOk);
  // Each thread ends by storing 499, so whichever of the two writers on "k0" finishes last, that
  // value remains.
  EXPECT_EQ(v, 499);
}

}  // namespace
}  // namespace vst3host
