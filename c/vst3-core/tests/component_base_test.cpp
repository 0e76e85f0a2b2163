// The choices a product makes of the shared component base: a seventh face for
// program data, a larger block limit, no separate controller class, and the
// parameter methods over a fixed table.

#include "vst3/abi/component_base.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "vst3/capture_parameters.h"

namespace {

using namespace vst3::abi;

// A product with the program-data face, 131072-frame blocks, no controller class and
// the six capture parameters; its values live in a plain array.
class ProgramComponent final
    : public ComponentBase<ProgramComponent, ComponentFaceSet::kWithProgramData> {
  // The destructor and the product hooks are private, so the bases need friendship to call them.
  // Outside code cannot delete the object; it ends when its last reference is released.
  friend ComObject;
  friend ComponentBase;

 public:
  static constexpr Uid kClassId = make_uid_com_layout(1, 2, 3, 4);
  static constexpr ComponentBuses kBuses{"In", "Out"};
  static constexpr std::size_t kMaxStateBytes = 64;
  static constexpr bool kStemHandOverIsOwnState = false;
  static constexpr const char* kUnitName = "Program";
  // Inclusive limit: setupProcessing takes 131072 frames and refuses 131073.
  static constexpr std::int32_t kMaxBlockFrames = 131072;
  // With false, getControllerClassId answers kResultFalse and zeroes the id it was handed.
  static constexpr bool kNamesControllerClass = false;
  static constexpr std::span<const ParameterRow> kParameterRows = vst3::kCaptureParameterRows;

  tresult programDataSupported(ProgramListID id) noexcept {
    return id == 0 ? kResultOk : kResultFalse;
  }
  tresult getProgramData(ProgramListID, int32, IBStream*) noexcept { return kResultOk; }
  tresult setProgramData(ProgramListID, int32, IBStream*) noexcept { return kResultOk; }
  IPlugView* createView(FIDString) noexcept { return nullptr; }
  uint32 getProcessContextRequirements() noexcept { return 0; }

  // Indexed directly by parameter id with no bounds check here, so the table's ids must stay
  // within 0 to 5. The base turns away id 6 before it reaches the hooks.
  std::array<float, 6> values{};
  // Makes both parameter hooks fail on demand: reads leave the caller's value alone and writes
  // report false.
  bool poisoned = false;

 private:
  // Called here while this class's members still exist; by the time a base destructor ran, they
  // would be gone.
  ~ProgramComponent() { stop_and_release(); }
  bool set_host_rate(std::uint32_t) { return true; }
  void processing_stopped() {}
  // As every product's block road starts: the setup's limit decides.
  tresult process_block(ProcessData& data) {
    return block_fits(data) ? kResultOk : kInvalidArgument;
  }
  tresult restore_payload(std::span<const std::uint8_t>) { return kResultOk; }
  tresult save_payload(std::vector<std::uint8_t>& payload) {
    payload = {1};
    return kResultOk;
  }
  std::string parameter_text(std::uint16_t id, double value) const {
    return vst3::capture_parameter_text(id, value);
  }
  std::optional<double> parse_parameter_text(std::uint16_t id, std::string_view text) const {
    return vst3::parse_capture_parameter_text(id, text);
  }
  // Has no result to report a failure with: on failure the caller's own starting value stands,
  // which getParamNormalized shows as 0.0.
  void read_parameter(std::uint16_t id, float& value) {
    if (!poisoned) value = values[id];
  }
  // False reaches the host as kResultFalse, distinct from the kInvalidArgument given for an id
  // outside the table.
  bool write_parameter(std::uint16_t id, float value) {
    if (poisoned) return false;
    values[id] = value;
    return true;
  }
};

// Owns the single reference that create hands out and gives it back at scope end, so a test must
// balance every further reference it takes.
struct Made {
  ProgramComponent* component = nullptr;
  Made() {
    void* obj = nullptr;
    EXPECT_EQ(ProgramComponent::create(IComponent::iid.data(), &obj), kResultOk);
    // create was asked for IComponent, so obj points at face 1 and not at the start of the object.
    // The index here must match the interface id requested above.
    component = ProgramComponent::from_face<1>(obj);
  }
  ~Made() { component->release(); }
};

TEST(ComponentBaseChoices, TheProgramDataFaceStandsBeforeTheRequirementsFace) {
  const struct {
    const Uid& iid;
    std::optional<std::size_t> face;
  } cases[] = {
      {IUnitInfo::iid, 4},
      {IProgramListData::iid, 5},
      {IProcessContextRequirements::iid, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(component_face_for_iid(c.iid.data(), ComponentFaceSet::kWithProgramData), c.face);
  // Without the set argument the lookup uses the default faces, where program data has none.
  EXPECT_EQ(component_face_for_iid(IProgramListData::iid.data()), std::nullopt);

  Made made;
  void* face = nullptr;
  // A successful query adds a reference, which the release further down pays back.
  ASSERT_EQ(made.component->query_interface(IProgramListData::iid.data(), &face), kResultOk);
  EXPECT_EQ(face, made.component->face<5>());
  auto* data = static_cast<IProgramListData*>(face);
  EXPECT_EQ(data->programDataSupported(0), kResultOk);
  EXPECT_EQ(data->programDataSupported(1), kResultFalse);
  data->release();
  ASSERT_EQ(made.component->query_interface(IProcessContextRequirements::iid.data(), &face),
            kResultOk);
  EXPECT_EQ(face, made.component->face<6>());
  // Any face can be released through FUnknown, so the concrete interface type is not needed here.
  static_cast<FUnknown*>(face)->release();
  // Both queried references are back; the one left belongs to Made.
  EXPECT_EQ(made.component->reference_count(), 1);
}

TEST(ComponentBaseChoices, CreationRefusesBeforeBuildingAnything) {
  // Starts as a non-null marker, so the null check at the end proves that a refused create
  // overwrites the caller's pointer.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(ProgramComponent::create(nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(ProgramComponent::create(IComponent::iid.data(), nullptr), kInvalidArgument);
  EXPECT_EQ(ProgramComponent::create(IPlugView::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST(ComponentBaseChoices, TheProductsBlockLimitAndNoControllerClass) {
  Made made;
  ProgramComponent& c = *made.component;
  const struct {
    int32 frames;
    double rate;
    tresult result;
  } cases[] = {
      {131072, 384000.0, kResultOk},
      {131073, 48000.0, kInvalidArgument},
      {0, 48000.0, kInvalidArgument},
      {512, 384000.5, kInvalidArgument},
  };
  // The same component goes through all rows, so state carries over from one row to the next. The
  // rate limit is inclusive as well: 384000.0 passes and 384000.5 does not.
  for (const auto& k : cases) {
    ProcessSetup setup{0, kSample32, k.frames, k.rate};
    EXPECT_EQ(c.setupProcessing(&setup), k.result) << k.frames << " " << k.rate;
  }
  // Depends on the row order: the last row asks for 512 frames at a refused rate, yet its frame
  // count remains. A row added after it may change the expected number.
  EXPECT_EQ(c.max_block(), 512u);  // stored before the refused rate was judged

  char id[16];
  // Filled with a non-zero byte, so the zeros checked below must have been written by the call.
  std::fill(std::begin(id), std::end(id), 'x');
  EXPECT_EQ(c.getControllerClassId(id), kResultFalse);
  for (char b : id) EXPECT_EQ(b, 0);
  EXPECT_EQ(c.getControllerClassId(nullptr), kInvalidArgument);
}

// The limit is inclusive: a block of exactly the set-up size (or the product's
// largest) is processed, one frame more is refused.
TEST(ComponentBaseChoices, ABlockOfExactlyTheSetUpSizeIsProcessed) {
  Made made;
  ProgramComponent& c = *made.component;
  const struct {
    int32 setup_frames;
    int32 block_frames;
    tresult result;
  } cases[] = {
      {512, 512, kResultOk},       {512, 513, kInvalidArgument}, {512, 0, kResultOk},
      {512, -1, kInvalidArgument}, {131072, 131072, kResultOk},  {131072, 131073, kInvalidArgument},
  };
  for (const auto& k : cases) {
    ProcessSetup setup{0, kSample32, k.setup_frames, 48000.0};
    // Has to succeed before the block is tried, or the block would be judged against the limit of
    // the preceding row.
    ASSERT_EQ(c.setupProcessing(&setup), kResultOk);
    // Zeroed, so the block carries no buses, events or parameter changes and the frame count alone
    // decides. Zero frames is a valid block, while -1 is refused.
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = k.block_frames;
    EXPECT_EQ(c.process(&data), k.result) << k.setup_frames << " " << k.block_frames;
  }
}

TEST(ComponentBaseParameters, TheTableAnswersTheHost) {
  Made made;
  ProgramComponent& c = *made.component;
  EXPECT_EQ(c.getParameterCount(), 6);
  ParameterInfo info{};
  ASSERT_EQ(c.getParameterInfo(5, &info), kResultOk);
  EXPECT_EQ(info.id, 5u);
  EXPECT_EQ(info.stepCount, 0);
  // The nearest float to 0.78 widened to double, so an exact comparison needs these digits and not
  // 0.78.
  EXPECT_EQ(info.defaultNormalizedValue, 0.7799999713897705);
  EXPECT_EQ(info.flags, kCanAutomate);
  EXPECT_EQ(info.title[0], u'S');
  EXPECT_EQ(c.getParameterInfo(6, &info), kInvalidArgument);
  EXPECT_EQ(c.getParameterInfo(-1, &info), kInvalidArgument);

  // NaN has to come out as a definite number, here 0.0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    ParamID id;
    double normalized, plain;
  } plains[] = {{5, 0.5, 50.0}, {5, 1.7, 100.0}, {2, 0.25, 0.25}, {5, nan, 0.0}, {9, 2.0, 1.0}};
  // The input is clamped to 0..1 before scaling: for id 5, 1.7 becomes 1.0 and then 100. Id 9 is
  // not in the table, so 2.0 is clamped to 1.0 and stays unscaled.
  for (const auto& k : plains) EXPECT_EQ(c.normalizedParamToPlain(k.id, k.normalized), k.plain);
  EXPECT_EQ(c.plainParamToNormalized(5, 25.0), 0.25);
  EXPECT_EQ(c.plainParamToNormalized(1, -3.0), 0.0);

  TChar text[128]{};
  ASSERT_EQ(c.getParamStringByValue(0, 0.5, text), kResultOk);
  EXPECT_EQ(vst3::abi::string128_to_utf8_strict(text), "MIDI");
  // Blanks around the number and before the percent sign are ignored, so this parses as 40 of 100,
  // or 0.4.
  copy_to_string128(" 40 % ", text);
  double value = -1.0;
  ASSERT_EQ(c.getParamValueByString(5, text, &value), kResultOk);
  EXPECT_EQ(value, 0.4);
  copy_to_string128("maybe", text);
  // An unreadable text is kResultFalse and not an invalid argument, and the output keeps the 0.4
  // from the call before.
  EXPECT_EQ(c.getParamValueByString(1, text, &value), kResultFalse);
  EXPECT_EQ(value, 0.4);  // untouched

  EXPECT_EQ(c.setParamNormalized(3, 1.0), kResultOk);
  EXPECT_EQ(c.getParamNormalized(3), 1.0);
  EXPECT_EQ(c.setParamNormalized(6, 1.0), kInvalidArgument);
  EXPECT_EQ(c.getParamNormalized(6), 0.0);
  // From here values[3] still holds 1.0, so the 0.0 read below is the fallback of a failed read
  // and not the result of the refused write.
  c.poisoned = true;
  EXPECT_EQ(c.setParamNormalized(3, 0.0), kResultFalse);
  EXPECT_EQ(c.getParamNormalized(3), 0.0);
}

}  // namespace
