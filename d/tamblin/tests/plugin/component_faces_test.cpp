// The component's faces called in process, as a host calls them: the checks every
// component on the VST3 layer passes (testing/plugin/component_checks.h), then the
// last release, the parameters over the session, the state's blob and the view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/abi/class_info.h"
#include "plugin/component_fixture.h"
#include "testing/plugin/component_checks.h"
#include "vst3/abi/text.h"

namespace {

using namespace plugin_fakes;
using tamblin::plugin::PluginComponent;

INSTANTIATE_TEST_SUITE_P(
    Tamblin, ComponentFaces,
    plugin_testing::component_cases(plugin_testing::with_probes<PluginComponent>({
        .label = "Tamblin",
        .create =
            [](const char* iid, void** obj) {
              return tamblin::plugin::create_component(iid, obj, quiet_services());
            },
        .class_id = "bmaTilSntemsVST3",
        .audio_in = "Monitor In",
        .audio_out = "Main Out",
        .context_requirements = 1028,
        .unit_names = {"Tamblin", "Master & Transport", "Vocals Stem", "Drums Stem", "Bass Stem",
                       "Guitar Stem", "Keyboard Stem", "Other Stem"},
        .max_state_bytes = 2'097'152,
        .state_parameters = {{0, 0.25}, {7, 1.0}},
        .poison_engine =
            [](IComponent* c) {
              // The number given to from_face must match the face the pointer was obtained as; 1
              // is IComponent, as in the fixture.
              plugin_testing::poison(PluginComponent::from_face<1>(c)->engine()->lock);
            },
        .engine_rate =
            [](IComponent* c) {
              return PluginComponent::from_face<1>(c)->engine()->state.host_sample_rate();
            },
    })),
    plugin_testing::component_case_name);

TEST(PluginFaces, TheLastReleaseThroughAnyFaceDestroysTheObjectOnce) {
  Instance in;
  // Held weakly, so that watching the engine does not keep it alive.
  std::weak_ptr<tamblin::LockedPluginEngine> engine = in.object->engine();
  void* unit_face = nullptr;
  ASSERT_EQ(in.component->queryInterface(IUnitInfo::iid.data(), &unit_face), kResultOk);
  // Third reference, after the one from creation and the one from queryInterface; the releases
  // below therefore count 2, 1, 0, each through a different face.
  in.controller->addRef();
  EXPECT_EQ(in.component->release(), 2u);
  // Cleared so that the fixture's destructor does not release the component again.
  in.component = nullptr;
  EXPECT_EQ(static_cast<FUnknown*>(unit_face)->release(), 1u);
  EXPECT_FALSE(engine.expired());
  EXPECT_EQ(in.controller->release(), 0u);
  EXPECT_TRUE(engine.expired());
}

TEST(PluginFaces, ParametersReadAndWriteTheSession) {
  Instance in;
  EXPECT_EQ(in.controller->getParameterCount(), 26);
  ParameterInfo info{};
  ASSERT_EQ(in.controller->getParameterInfo(7, &info), kResultOk);
  EXPECT_EQ(info.id, 7u);
  EXPECT_EQ(info.flags, kCanAutomate | kIsBypass);
  EXPECT_EQ(info.stepCount, 1);
  EXPECT_EQ(info.unitId, 1);
  ASSERT_EQ(in.controller->getParameterInfo(8, &info), kResultOk);
  EXPECT_EQ(string128_to_utf8(info.shortTitle), "VOX Vol");
  EXPECT_EQ(string128_to_utf8(info.units), "%");
  EXPECT_EQ(info.flags, kCanAutomate);
  EXPECT_EQ(info.unitId, 2);
  EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.5);
  // Ids run from 0 to 25, so 26 is the first one past the end.
  for (int32 bad : {26, -1})
    EXPECT_EQ(in.controller->getParameterInfo(bad, &info), kInvalidArgument) << bad;
  EXPECT_EQ(in.controller->getParameterInfo(0, nullptr), kInvalidArgument);

  EXPECT_EQ(in.controller->setParamNormalized(7, 1.0), kResultOk);
  EXPECT_TRUE(in.session().bypass);
  EXPECT_EQ(in.controller->getParamNormalized(7), 1.0);
  EXPECT_EQ(in.controller->setParamNormalized(26, 1.0), kInvalidArgument);
  // The getter has no result code to return, so an unknown id reads as 0.0.
  EXPECT_EQ(in.controller->getParamNormalized(26), 0.0);
  EXPECT_EQ(in.controller->setParamNormalized(0, 1e300), kResultOk);  // clamped, no overflow
  EXPECT_FLOAT_EQ(in.session().masterVolume, 2.0f);

  // A value's text comes from a copy: the engine keeps its own value.
  String128 text{};
  // Parameter 0 spans volumes 0 to 2, so 0.25 stands for 0.5 and reads "50%", while the session
  // keeps the 2.0 set above.
  ASSERT_EQ(in.controller->getParamStringByValue(0, 0.25, text), kResultOk);
  EXPECT_EQ(string128_to_utf8(text), "50%");
  EXPECT_FLOAT_EQ(in.session().masterVolume, 2.0f);
  EXPECT_EQ(in.controller->getParamStringByValue(26, 0.25, text), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamStringByValue(0, 0.25, nullptr), kInvalidArgument);

  // Starts outside the normalized range, so a value that was never written cannot pass for a
  // result.
  ParamValue value = -1.0;
  const std::u16string fifty = u"50%";
  String128 typed{};
  // The array is zero-filled, which leaves a terminator after the three copied characters.
  std::copy(fifty.begin(), fifty.end(), typed);
  ASSERT_EQ(in.controller->getParamValueByString(0, typed, &value), kResultOk);
  EXPECT_DOUBLE_EQ(value, 0.25);
  String128 word{};
  std::copy_n(u"fast", 4, word);
  value = -1.0;
  // Well-formed text that is no value gives kResultFalse; kInvalidArgument is for malformed text,
  // null pointers and unknown ids.
  EXPECT_EQ(in.controller->getParamValueByString(1, word, &value), kResultFalse);
  EXPECT_EQ(value, -1.0);  // left as it was
  String128 unterminated;
  // All digits, so the missing terminator is the only reason to refuse it.
  std::fill(std::begin(unterminated), std::end(unterminated), u'5');
  EXPECT_EQ(in.controller->getParamValueByString(0, unterminated, &value), kInvalidArgument);
  // 0xD800 opens a surrogate pair that the percent sign cannot complete, so this is not valid
  // UTF-16.
  String128 lone_half{u'5', 0xD800, u'%'};
  EXPECT_EQ(in.controller->getParamValueByString(0, lone_half, &value), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamValueByString(26, typed, &value), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamValueByString(0, nullptr, &value), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamValueByString(0, typed, nullptr), kInvalidArgument);

  // For an unknown id both conversions hand the number back unchanged.
  EXPECT_DOUBLE_EQ(in.controller->normalizedParamToPlain(26, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(in.controller->plainParamToNormalized(26, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(in.controller->normalizedParamToPlain(1, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(in.controller->plainParamToNormalized(2, 12.0), 1.0);

  // Comes last because the calls after it find the lock poisoned. Bypass was set to 1.0 above, so
  // the 0.0 read here is the fallback and not the stored value.
  in.poison_engine();
  EXPECT_EQ(in.controller->getParamNormalized(7), 0.0);
  EXPECT_EQ(in.controller->setParamNormalized(7, 0.0), kResultFalse);
  EXPECT_EQ(in.controller->getParamStringByValue(0, 0.25, text), kResultFalse);
}

// A saved state of the instance's session, as the host's stream carries it.
std::vector<std::uint8_t> saved_state(Instance& in) {
  auto* stream = new MemoryStream;
  EXPECT_EQ(in.component->getState(stream->stream()), kResultOk);
  // Copied out before the release, which gives up this function's hold on the stream.
  std::vector<std::uint8_t> bytes = stream->bytes;
  stream->release();
  return bytes;
}

tresult restore(IEditController* controller, const std::vector<std::uint8_t>& bytes) {
  auto* stream = new MemoryStream(bytes);
  // The controller is a face of the same object as the component, so restoring through it reaches
  // the session that getState saves.
  const tresult r = controller->setComponentState(stream->stream());
  stream->release();
  return r;
}

// The stream's framing and its round trips are the shared checks'; here the blob's
// magic and the session it carries.
TEST(PluginFaces, StateCarriesTheSessionInATamblinBlob) {
  Instance a;
  a.controller->setParamNormalized(0, 0.25);  // master volume 0.5
  a.controller->setParamNormalized(7, 1.0);
  const std::vector<std::uint8_t> bytes = saved_state(a);
  // Stops the test before the iterators below could run past a short state.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "TM01");

  // A second instance, so the values can only have come from the bytes.
  Instance b;
  EXPECT_EQ(restore(b.controller, bytes), kResultOk);
  EXPECT_FLOAT_EQ(b.session().masterVolume, 0.5f);
  EXPECT_TRUE(b.session().bypass);
}

// The editor view comes from the module's registered editor.
TEST(PluginFaces, CreateViewGivesTheEditorView) {
  Instance in;
  IPlugView* view = in.controller->createView(kEditorViewName);
  ASSERT_NE(view, nullptr);
  // The caller owns the returned view and gives it up while the instance is still alive.
  view->release();
}

}  // namespace
