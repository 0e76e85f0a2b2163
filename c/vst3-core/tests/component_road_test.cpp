// What every plug-in component shares: the face of each interface id, the
// copy of the host transport and the pass-through of a block it cannot render.

#include <gtest/gtest.h>

#include <vector>

#include "vst3/abi/block_road.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/messages.h"
#include "vst3/abi/plug_view.h"

namespace {

using namespace vst3::abi;

TEST(ComponentFaces, EachOfTheSevenIdsHasItsFaceAndNoOtherIdHasOne) {
  const struct {
    const Uid& iid;
    std::optional<std::size_t> face;
  } cases[] = {
      {FUnknown::iid, 0},
      {IPluginBase::iid, 0},
      {IComponent::iid, 1},
      {IAudioProcessor::iid, 2},
      {IEditController::iid, 3},
      {IUnitInfo::iid, 4},
      {IProcessContextRequirements::iid, 5},
      {IConnectionPoint::iid, std::nullopt},
      {IPlugView::iid, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(component_face_for_iid(c.iid.data()), c.face);
  EXPECT_EQ(component_face_for_iid(nullptr), std::nullopt);
}

TEST(TransportFromContext, TheSamplePositionIsValidOnlyWhenNotNegative) {
  EXPECT_FALSE(transport_from_context(nullptr).sample_position_valid);
  ProcessContext context{};
  context.projectTimeSamples = -1;
  context.state = kTimeSigValid;
  context.timeSigNumerator = 0;
  context.timeSigDenominator = 8;
  vst3::TransportSnapshot t = transport_from_context(&context);
  EXPECT_FALSE(t.sample_position_valid);
  EXPECT_EQ(t.numerator, 4);  // below 1 reads 4
  EXPECT_EQ(t.denominator, 8);
  context.projectTimeSamples = 0;
  t = transport_from_context(&context);
  EXPECT_TRUE(t.sample_position_valid);
  EXPECT_EQ(t.sample_position, 0);
  context.projectTimeSamples = 1'234'567;
  EXPECT_EQ(transport_from_context(&context).sample_position, 1'234'567);
}

// Buffers laid out as the host may hand them: apart, in place, or crossed.
TEST(PassThroughBlock, OverlappingBuffersNeverReadAnOverwrittenSample) {
  constexpr std::uint32_t n = 8;
  std::vector<float> memory(4 * n);
  float* a = memory.data();
  float* b = a + n;
  float* c = a + 2 * n;
  float* d = a + 3 * n;
  auto fill = [&] {
    std::fill(a, a + n, 1.0f);
    std::fill(b, b + n, 2.0f);
    std::fill(c, c + n, 3.0f);
    std::fill(d, d + n, 4.0f);
  };
  const struct {
    float *in_l, *in_r, *out_l, *out_r;
    float want_l, want_r;
    std::uint64_t flags;
  } cases[] = {
      {a, b, c, d, 1.0f, 2.0f, 0},          // apart
      {a, b, a, b, 1.0f, 2.0f, 0},          // in place
      {a, b, b, a, 1.0f, 2.0f, 0},          // exactly crossed: exchanged
      {a, b, b, c, 1.0f, 2.0f, 0},          // left out on right in: right first
      {a, b, b + 1, a + 1, 0.0f, 0.0f, 3},  // crossed and shifted: cleared
  };
  for (const auto& k : cases) {
    fill();
    AudioBusBuffers bus{};
    BlockBuses buses{true, k.in_l, k.in_r, &bus, k.out_l, k.out_r, n - 1};
    pass_through_block(buses);
    EXPECT_EQ(k.out_l[0], k.want_l);
    EXPECT_EQ(k.out_r[0], k.want_r);
    EXPECT_EQ(bus.silenceFlags, k.flags);
  }
}

}  // namespace
