#pragma once
// The component base of a capturing plug-in: the shared base with the six capture
// parameters as its host parameter table, their shown and typed texts, and one held
// slot per parameter for automation that reached a block whose engine lock was busy.
// The product still reads and writes the values (read_parameter, write_parameter).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vst3/abi/component_base.h"
#include "vst3/capture_parameters.h"

namespace vst3 {

template <class C, abi::ComponentFaceSet Faces = abi::ComponentFaceSet::kStandard>
class CaptureComponentBase : public abi::ComponentBase<C, Faces> {
 public:
  static constexpr std::span<const abi::ParameterRow> kParameterRows = kCaptureParameterRows;

  // [any thread]
  std::string parameter_text(std::uint16_t id, double value) const {
    return capture_parameter_text(id, value);
  }
  std::optional<double> parse_parameter_text(std::uint16_t id, std::string_view text) const {
    return parse_capture_parameter_text(id, text);
  }

 protected:
  CaptureComponentBase() = default;
  ~CaptureComponentBase() = default;

  HeldCaptureParameterChanges held_parameters_;
};

}  // namespace vst3
