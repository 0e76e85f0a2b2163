/*
 * Checks the records a host reads about the plug-in before it creates an instance. The fill
 * functions copy kClassRecord into the factory and class structures, and the test compares ids,
 * texts and flags exactly, so a change to an id or a text there shows up here.
 */
#include "plugin/abi/class_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace brisquel::plugin {
namespace {

using namespace vst3::abi;

TEST(BrisquelClassRecords, IdBytesAndRecordTexts) {
  EXPECT_EQ(std::memcmp(kClassId.bytes, "sirBuqleSyn1VST3", 16), 0);

  PFactoryInfo factory{};
  ASSERT_EQ(fill_factory_info(kClassRecord, &factory), kResultOk);
  EXPECT_EQ(std::string(factory.vendor), "Orvath Software");
  EXPECT_EQ(factory.flags, 16);

  PClassInfo2 info{};
  ASSERT_EQ(fill_class_info2(kClassRecord, 0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, "sirBuqleSyn1VST3", 16), 0);
  EXPECT_EQ(info.cardinality, kManyInstances);
  EXPECT_EQ(std::string(info.category), "Audio Module Class");
  EXPECT_EQ(std::string(info.name), "Brisquel");
  EXPECT_EQ(info.classFlags, 0u);
  EXPECT_EQ(std::string(info.subCategories), "Instrument|Fx");
  EXPECT_EQ(std::string(info.version), "0.1.6");
  EXPECT_EQ(std::string(info.sdkVersion), "VST 3.8.1");

  // The record describes one class, so 0 is its only valid index: 1, -1 and a null destination are
  // each answered with kInvalidArgument.
  PClassInfo plain{};
  EXPECT_EQ(fill_class_info(kClassRecord, 1, &plain), kInvalidArgument);
  EXPECT_EQ(fill_class_info(kClassRecord, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(fill_class_info2(kClassRecord, -1, &info), kInvalidArgument);
  EXPECT_EQ(fill_factory_info(kClassRecord, nullptr), kInvalidArgument);
}

}  // namespace
}  // namespace brisquel::plugin
