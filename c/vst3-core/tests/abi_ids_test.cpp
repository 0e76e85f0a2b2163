/*
 * Checks the interface ids, the two ways of building an id, id comparison and the result codes
 * against literal values. Ids are turned into hex text in memory order, so a byte order mistake
 * shows up as a text difference. These values are a binary contract with hosts and plug-ins: a
 * wrong byte makes an interface impossible to find, though the code still compiles.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "vst3/abi/interfaces.h"

namespace vst3::abi {
namespace {

// Prints the bytes as uppercase pairs in memory order, without dashes. The zero padding matters:
// 0x07 must give "07", or the later digits would shift.
std::string hex(const Uid& id) {
  std::string s;
  // Room for two digits and the terminating NUL.
  char buf[4];
  for (unsigned char b : id.bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    s += buf;
  }
  return s;
}

// Compares raw bytes, so this check depends neither on hex() nor on the functions that build ids.
TEST(AbiIds, PluginFactory2IdIsInTextOrderOnLinux) {
  const Uid expected{{0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B, 0xA4, 0x64, 0xED, 0xB9, 0xF0,
                      0x0B, 0x2A, 0xBB}};
  EXPECT_EQ(IPluginFactory2::iid, expected);
}

// Every id in the text form of the standard; on Linux the bytes read in that order.
TEST(AbiIds, EveryInterfaceIdMatchesItsTextForm) {
  struct Case {
    // Used only to name the failing row.
    const char* name;
    Uid iid;
    const char* text;  // dashes removed
  };
  // The texts are compared as strings with the output of hex(), so a new row needs 32 uppercase
  // digits; a lowercase one would fail even with the right value.
  const Case cases[] = {
      {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
      {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
      {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
      {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
      {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
      {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
      {"IEditController2", IEditController2::iid, "7F4EFE59F3204967AC27A3AEAFB63038"},
      {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
      {"IProgramListData", IProgramListData::iid, "8683B01F7B354F70A2651DEC353AF4FF"},
      {"IUnitHandler", IUnitHandler::iid, "4B5147F84654486B8DAB30BA163A3C56"},
      {"IMidiMapping", IMidiMapping::iid, "DF0FF9F749B74669B63AB7327ADBF5E5"},
      {"IProcessContextRequirements", IProcessContextRequirements::iid,
       "2A654303EF764E3D95B5FE83730EF6D0"},
      {"IConnectionPoint", IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
      {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
      {"IPlugInterfaceSupport", IPlugInterfaceSupport::iid, "4FB58B9E9EAA4E0FAB361C1CCCB56FEA"},
      {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
      {"IComponentHandler2", IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
      {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
      {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
      {"IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
      {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
      {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
      {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid,
       "65ED96908AC445258AADEF7A72EA703F"},
      {"IRunLoop", IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
      {"IEventHandler", IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
      {"ITimerHandler", ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
      {"IMessage", IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
      {"IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
  };
  for (const Case& c : cases) {
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong id.
    EXPECT_EQ(hex(c.iid), c.text) << c.name;
  }
}

// The COM layout stores the first group as a little-endian 32-bit number and the next two as
// little-endian 16-bit numbers. So 00112233 becomes 33221100, and 44556677 becomes 5544 then 7766,
// not 77665544. The last eight bytes keep their order.
TEST(AbiIds, ComLayoutSwapsTheFirstThreeGroups) {
  // {00112233-4455-6677-8899-AABBCCDDEEFF}
  const Uid com = make_uid_com_layout(0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF);
  EXPECT_EQ(hex(com), "33221100554477668899AABBCCDDEEFF");
  // The same four words without any swapping, so only the layout differs between the two results.
  const Uid text = make_uid_text_order(0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF);
  EXPECT_EQ(hex(text), "00112233445566778899AABBCCDDEEFF");
}

TEST(AbiIds, UidEqualsComparesAllSixteenBytesAndRefusesNull) {
  Uid other = IComponent::iid;
  // Changes one bit of the last byte in a local copy, so a comparison that stopped before byte 15
  // would wrongly report equality.
  other.bytes[15] ^= 1;
  EXPECT_TRUE(uid_equals(IComponent::iid.data(), IComponent::iid));
  EXPECT_FALSE(uid_equals(other.data(), IComponent::iid));
  // A null id must compare as unequal and must not be read.
  EXPECT_FALSE(uid_equals(nullptr, IComponent::iid));
}

// The Linux codes are small integers, and kResultOk and kResultTrue share 0, so the two can't be
// told apart. Code that tests for failure has to allow for kResultFalse being 1 and kNoInterface
// being negative.
TEST(AbiResults, LinuxTableHasTheStandardValues) {
  EXPECT_EQ(kNoInterface, -1);
  EXPECT_EQ(kResultOk, 0);
  EXPECT_EQ(kResultTrue, 0);
  EXPECT_EQ(kResultFalse, 1);
  EXPECT_EQ(kInvalidArgument, 2);
  EXPECT_EQ(kNotImplemented, 3);
  EXPECT_EQ(kInternalError, 4);
  EXPECT_EQ(kNotInitialized, 5);
  EXPECT_EQ(kOutOfMemory, 6);
  // The Windows codes are 32-bit HRESULT patterns read as signed numbers: -2147024809 is
  // 0x80070057.
  EXPECT_EQ(windows_results::kInvalidArgument, -2147024809);
  // The literal is unsigned and too large for a positive 32-bit signed value, hence the cast.
  EXPECT_EQ(windows_results::kNoInterface, static_cast<tresult>(0x80004002u));
}

}  // namespace
}  // namespace vst3::abi
