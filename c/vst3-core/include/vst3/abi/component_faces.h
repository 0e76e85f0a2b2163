#pragma once
// The faces of a plug-in component that is its own edit controller, all on one
// reference count: face 0 IPluginBase, 1 IComponent, 2 IAudioProcessor,
// 3 IEditController, 4 IUnitInfo, then IProcessContextRequirements (5) or, for a
// component with program data, IProgramListData (5) and
// IProcessContextRequirements (6). Every product's component has the same
// interface map and the same method tables in slot order; only the method bodies
// differ. A component class C derives from ComObject<C, N>, names the set's
// interface map and passes `ComponentFaceTables<C, Set>::all()` to its base
// (ComponentBase does all three).
//
// C must have the methods of all its faces under their VST3 names (the three
// IPluginBase methods answer on faces 0, 1 and 3 alike).

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/unit_info.h"

namespace vst3::abi {

// Which faces a component has: the six every product has, or those with
// IProgramListData before IProcessContextRequirements.
enum class ComponentFaceSet { kStandard, kWithProgramData };

template <ComponentFaceSet Set>
inline constexpr std::size_t kComponentFaceCount = Set == ComponentFaceSet::kStandard ? 6 : 7;

inline constexpr FaceOf kComponentInterfaceMap[] = {
    {FUnknown::iid, 0},
    {IPluginBase::iid, 0},
    {IComponent::iid, 1},
    {IAudioProcessor::iid, 2},
    {IEditController::iid, 3},
    {IUnitInfo::iid, 4},
    {IProcessContextRequirements::iid, 5},
};

// The same faces up to IUnitInfo, then IProgramListData (5) and the requirements (6).
inline constexpr std::array<FaceOf, 8> kProgramDataComponentInterfaceMap = [] {
  std::array<FaceOf, 8> map{};
  std::copy_n(std::begin(kComponentInterfaceMap), 6, map.begin());
  map[6] = {IProgramListData::iid, 5};
  map[7] = {IProcessContextRequirements::iid, 6};
  return map;
}();

template <ComponentFaceSet Set>
constexpr std::span<const FaceOf> component_interface_map() noexcept {
  if constexpr (Set == ComponentFaceSet::kStandard) return kComponentInterfaceMap;
  else return kProgramDataComponentInterfaceMap;
}

// The face of the set's interface ids above (16 bytes in VST3's layout), or
// nothing for any other id and for null. [any thread]
std::optional<std::size_t> component_face_for_iid(
    const char* iid, ComponentFaceSet set = ComponentFaceSet::kStandard) noexcept;

// The IProgramListData table of face K.
template <class C, std::size_t K>
struct ProgramDataFaceTable {
  static constexpr IProgramListDataVtbl kTable{C::template unknown_slots<K>(),
                                               C::template entry<K, &C::programDataSupported>,
                                               C::template entry<K, &C::getProgramData>,
                                               C::template entry<K, &C::setProgramData>};
};

template <class C, ComponentFaceSet Set = ComponentFaceSet::kStandard>
struct ComponentFaceTables {
  static constexpr std::size_t kRequirementsFace = kComponentFaceCount<Set> - 1;

  static constexpr IPluginBaseVtbl kPluginBase{C::template unknown_slots<0>(),
                                               C::template entry<0, &C::initialize>,
                                               C::template entry<0, &C::terminate>};

  static constexpr IComponentVtbl kComponent{
      IPluginBaseVtbl{C::template unknown_slots<1>(), C::template entry<1, &C::initialize>,
                      C::template entry<1, &C::terminate>},
      C::template entry<1, &C::getControllerClassId>,
      C::template entry<1, &C::setIoMode>,
      C::template entry<1, &C::getBusCount>,
      C::template entry<1, &C::getBusInfo>,
      C::template entry<1, &C::getRoutingInfo>,
      C::template entry<1, &C::activateBus>,
      C::template entry<1, &C::setActive>,
      C::template entry<1, &C::setState>,
      C::template entry<1, &C::getState>};

  static constexpr IAudioProcessorVtbl kProcessor{C::template unknown_slots<2>(),
                                                  C::template entry<2, &C::setBusArrangements>,
                                                  C::template entry<2, &C::getBusArrangement>,
                                                  C::template entry<2, &C::canProcessSampleSize>,
                                                  C::template entry<2, &C::getLatencySamples>,
                                                  C::template entry<2, &C::setupProcessing>,
                                                  C::template entry<2, &C::setProcessing>,
                                                  C::template entry<2, &C::process>,
                                                  C::template entry<2, &C::getTailSamples>};

  static constexpr IEditControllerVtbl kController{
      IPluginBaseVtbl{C::template unknown_slots<3>(), C::template entry<3, &C::initialize>,
                      C::template entry<3, &C::terminate>},
      C::template entry<3, &C::setComponentState>,
      C::template entry<3, &C::setState>,
      C::template entry<3, &C::getState>,
      C::template entry<3, &C::getParameterCount>,
      C::template entry<3, &C::getParameterInfo>,
      C::template entry<3, &C::getParamStringByValue>,
      C::template entry<3, &C::getParamValueByString>,
      C::template entry<3, &C::normalizedParamToPlain>,
      C::template entry<3, &C::plainParamToNormalized>,
      C::template entry<3, &C::getParamNormalized>,
      C::template entry<3, &C::setParamNormalized>,
      C::template entry<3, &C::setComponentHandler>,
      C::template entry<3, &C::createView>};

  static constexpr IUnitInfoVtbl kUnitInfo{C::template unknown_slots<4>(),
                                           C::template entry<4, &C::getUnitCount>,
                                           C::template entry<4, &C::getUnitInfo>,
                                           C::template entry<4, &C::getProgramListCount>,
                                           C::template entry<4, &C::getProgramListInfo>,
                                           C::template entry<4, &C::getProgramName>,
                                           C::template entry<4, &C::getProgramInfo>,
                                           C::template entry<4, &C::hasProgramPitchNames>,
                                           C::template entry<4, &C::getProgramPitchName>,
                                           C::template entry<4, &C::getSelectedUnit>,
                                           C::template entry<4, &C::selectUnit>,
                                           C::template entry<4, &C::getUnitByBus>,
                                           C::template entry<4, &C::setUnitProgramData>};

  static constexpr IProcessContextRequirementsVtbl kRequirements{
      C::template unknown_slots<kRequirementsFace>(),
      C::template entry<kRequirementsFace, &C::getProcessContextRequirements>};

  // The tables in face order, for the ComObject constructor.
  static constexpr std::array<const void*, kComponentFaceCount<Set>> all() noexcept {
    if constexpr (Set == ComponentFaceSet::kStandard) {
      return {&kPluginBase, &kComponent, &kProcessor, &kController, &kUnitInfo, &kRequirements};
    } else {
      return {&kPluginBase, &kComponent,  &kProcessor, &kController, &kUnitInfo,
              &ProgramDataFaceTable<C, 5>::kTable, &kRequirements};
    }
  }
};

}  // namespace vst3::abi
