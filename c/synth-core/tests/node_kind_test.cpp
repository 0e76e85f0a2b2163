/*
 * Checks the port catalogs a NodeKind returns from input_ports() and output_ports(). One test
 * sweeps each kind over a list of size bytes for structural rules, the next compares the smaller
 * catalogs of sized kinds with their largest one, and the last pins single rows by name, fallback,
 * signal or description. The kinds are built as plain values and no state is shared, so the tests
 * can run in any order.
 */
#include "synth/node_kind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace synth {
namespace {

// The size narrows to one byte, so an argument of 256 would become 0; the calls here stay at 64 or
// below.
NodeKind kind_of(NodeKindCode code, int size) {
  return {code, static_cast<std::uint8_t>(size)};
}

std::vector<std::string> names(std::span<const PortSpec> rows) {
  std::vector<std::string> out;
  for (const PortSpec& r : rows) out.emplace_back(r.name);
  return out;
}

// Every size or mode byte worth checking for a kind: 0..33 covers all sized ranges and
// one step beyond, and the mode bytes of the comb resonator and the slew.
std::vector<NodeKind> every_kind() {
  std::vector<NodeKind> kinds;
  for (std::size_t code = 0; code < kNodeKindCount; ++code) {
    // 0 and 1 straddle the lower limit, 16 and 17 the upper limit of the switch and of Unison, 32
    // and 33 that of the other sized kinds; 255 is the largest value the byte holds.
    for (int size : {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 255}) {
      kinds.push_back({static_cast<NodeKindCode>(code), static_cast<std::uint8_t>(size)});
    }
  }
  return kinds;
}

// Unison is left out although its size is limited too: a size out of range empties only its
// outputs, while these four kinds lose both sides.
bool sized(NodeKindCode code) {
  return code == NodeKindCode::SampleHoldBank || code == NodeKindCode::TriggerDelay ||
         code == NodeKindCode::SequentialSwitch || code == NodeKindCode::ControlSequencer;
}

TEST(PortCatalog, StructuralRulesHoldForEveryKindAndSize) {
  const std::set<NodeKindCode> no_inputs = {NodeKindCode::Performance, NodeKindCode::Lfo,
                                            NodeKindCode::Noise, NodeKindCode::MusicalClock,
                                            NodeKindCode::Constant};
  for (const NodeKind& kind : every_kind()) {
    SCOPED_TRACE(testing::Message() << "kind " << int(kind.code) << " size " << int(kind.size));
    const auto inputs = kind.input_ports();
    const auto outputs = kind.output_ports();
    for (const auto& rows : {inputs, outputs}) {
      EXPECT_LE(rows.size(), 256u);
      // A new set for each side, so a name may occur both as an input and as an output but not
      // twice within one side.
      std::set<std::string_view> seen;
      for (const PortSpec& r : rows) {
        EXPECT_TRUE(seen.insert(r.name).second) << r.name;
        EXPECT_FALSE(r.name.empty());
        for (char c : r.name)
          EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << r.name;
        EXPECT_LE(static_cast<int>(r.signal), 12);
      }
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].unconnected == PortFallback::Input) {
        // A fallback must point to an earlier row, which rules out cycles and keeps row 0 from
        // falling back to an input; the right channel of Output, row 1, points to row 0.
        EXPECT_LT(inputs[i].fallback_input, i) << inputs[i].name;
      } else {
        EXPECT_EQ(inputs[i].fallback_input, 0) << inputs[i].name;
      }
    }
    for (const PortSpec& r : outputs) EXPECT_EQ(r.unconnected, PortFallback::None);

    const bool in_range_sized =
        !sized(kind.code) ||
        (kind.size >= 1 && kind.size <= ((kind.code == NodeKindCode::SequentialSwitch) ? 16 : 32));
    const bool unison_in_range =
        kind.code != NodeKindCode::Unison || (kind.size >= 1 && kind.size <= 16);
    // Equality checks both directions: size 17 must empty a SequentialSwitch and must leave a
    // SampleHoldBank its ports.
    EXPECT_EQ(inputs.empty(), no_inputs.contains(kind.code) || !in_range_sized);
    EXPECT_EQ(outputs.empty(), !in_range_sized || !unison_in_range);
  }
}

TEST(PortCatalog, SizedCatalogsArePrefixesOfTheLargest) {
  struct Case {
    NodeKindCode code;
    int max;
    // A side has fixed + lane * n rows: the largest SampleHoldBank has 3 + 3 * 32 = 99 inputs and
    // 2 + 4 * 32 = 130 outputs.
    std::size_t in_fixed, in_lane, out_fixed, out_lane;
  };
  const Case cases[] = {
      {NodeKindCode::SampleHoldBank, 32, 3, 3, 2, 4},
      {NodeKindCode::TriggerDelay, 32, 2, 3, 2, 3},
      {NodeKindCode::SequentialSwitch, 16, 4, 1, 4, 1},
      {NodeKindCode::ControlSequencer, 32, 7, 1, 10, 1},
      {NodeKindCode::Unison, 16, 6, 0, 2, 1},
  };
  for (const Case& c : cases) {
    const NodeKind largest{c.code, static_cast<std::uint8_t>(c.max)};
    for (int n = 1; n <= c.max; ++n) {
      const NodeKind kind{c.code, static_cast<std::uint8_t>(n)};
      ASSERT_EQ(kind.input_ports().size(), c.in_fixed + c.in_lane * n);
      ASSERT_EQ(kind.output_ports().size(), c.out_fixed + c.out_lane * n);
      // Equal names row by row mean that a port keeps its index when the size grows.
      for (std::size_t i = 0; i < kind.input_ports().size(); ++i) {
        EXPECT_EQ(kind.input_ports()[i].name, largest.input_ports()[i].name);
      }
      for (std::size_t i = 0; i < kind.output_ports().size(); ++i) {
        EXPECT_EQ(kind.output_ports()[i].name, largest.output_ports()[i].name);
      }
    }
  }
  const auto bank = kind_of(NodeKindCode::SampleHoldBank, 32).input_ports();
  EXPECT_EQ(bank.back().name, "reset32");
  // Skips the 3 fixed rows and nine lanes of 3, so row 30 opens the tenth lane.
  EXPECT_EQ(bank[3 + 3 * 9].name, "signal10");
  const auto bank_out = kind_of(NodeKindCode::SampleHoldBank, 32).output_ports();
  EXPECT_EQ(bank_out.back().name, "tracking32");
  EXPECT_EQ(kind_of(NodeKindCode::ControlSequencer, 32).output_ports().back().name, "stage32");
  EXPECT_EQ(kind_of(NodeKindCode::Unison, 16).output_ports().back().name, "oscillator16");
}

TEST(PortCatalog, SpotRows) {
  const auto output = kind_of(NodeKindCode::Output, 0).input_ports();
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(output[1].name, "right");
  EXPECT_EQ(output[1].unconnected, PortFallback::Input);
  EXPECT_EQ(output[1].fallback_input, 0);

  const NodeKind sw{NodeKindCode::SequentialSwitch, 3};
  EXPECT_EQ(names(sw.input_ports()),
            (std::vector<std::string>{"clock", "reset", "enable", "address", "input01", "input02",
                                      "input03"}));
  EXPECT_EQ(names(sw.output_ports()),
            (std::vector<std::string>{"value", "index", "changed", "wrapped", "stage01", "stage02",
                                      "stage03"}));

  const auto delay = kind_of(NodeKindCode::TriggerDelay, 2).input_ports();
  ASSERT_EQ(delay.size(), 8u);
  for (const PortSpec& r : delay) {
    EXPECT_EQ(r.unconnected == PortFallback::NoteGate, r.name == "trigger01") << r.name;
  }
  // Row 5 follows the 2 fixed rows and the 3 rows of lane 1, so it opens the second lane.
  EXPECT_EQ(delay[5].description, "no source; rising edge requests a pulse");

  const auto direct = kind_of(NodeKindCode::CombResonator, 0).input_ports();
  const auto modal = kind_of(NodeKindCode::CombResonator, 2).input_ports();
  EXPECT_EQ(direct[6].description, "0; ignored in direct-feedback mode");
  EXPECT_TRUE(modal[4].description.starts_with("0; ignored in modal-decay modes"));

  const auto rate = kind_of(NodeKindCode::Slew, 0).input_ports();
  const auto time = kind_of(NodeKindCode::Slew, 1).input_ports();
  EXPECT_EQ(rate[4].signal, PortSignal::RatePerSecond);
  EXPECT_EQ(time[4].signal, PortSignal::Milliseconds);

  EXPECT_EQ(kind_of(NodeKindCode::Unison, 0).input_ports().size(), 6u);
  EXPECT_TRUE(kind_of(NodeKindCode::Unison, 0).output_ports().empty());
  // The same data pointer, not just equal rows: both kinds must return one shared table.
  EXPECT_EQ(kind_of(NodeKindCode::Envelope, 0).input_ports().data(),
            kind_of(NodeKindCode::ContourEnvelope, 0).input_ports().data());
  EXPECT_EQ(names(kind_of(NodeKindCode::Additive, 64).output_ports()),
            std::vector<std::string>{"audio"});
  const auto fg = kind_of(NodeKindCode::FunctionGenerator, 4).output_ports();
  EXPECT_EQ(fg[8].name, "blocked_loop");
  EXPECT_EQ(kind_of(NodeKindCode::Granular, 0).input_ports()[11].unconnected, PortFallback::One);
}

}  // namespace
}  // namespace synth
