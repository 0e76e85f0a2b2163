#pragma once
// The programs a hosted plug-in publishes through IUnitInfo: its first program list,
// read into records and written as the JSON the program-list request answers with.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/unit_info.h"
#include "vst3host/host_error.h"

namespace vst3host {

// Most programs a list may report to the program-list request.
inline constexpr std::int32_t kMaxListedPrograms = 8192;

struct ProgramEntry {
  std::uint64_t index = 0;   // the program's index in its list
  std::int32_t list_id = 0;  // the ProgramListID
  std::string name;
  std::string category;  // the "Category" attribute; empty when not given
  bool is_user = false;  // the category is "User" in any ASCII case
  friend bool operator==(const ProgramEntry&, const ProgramEntry&) = default;
};

// The controller's IUnitInfo when it has one, else the component's; empty when neither
// answers. [ui thread]
vst3::abi::ComPtr<vst3::abi::IUnitInfo> query_unit_info(vst3::abi::IComponent* component,
                                                        vst3::abi::IEditController* controller);

// The first program list; only a program count above `limit` fails
// (UnsupportedProgramCount). Programs whose name cannot be read are left out.
// [ui thread]
std::expected<std::vector<ProgramEntry>, Vst3HostError> list_programs(
    vst3::abi::IComponent* component, vst3::abi::IEditController* controller, std::int32_t limit);

// The program a plug-in reports as active through its program information attribute
// "OrvathActivePreset" (a signed decimal): absent, none selected (-1), or an index.
inline constexpr const char* kActivePresetAttribute = "OrvathActivePreset";
inline constexpr std::uint32_t kMaxActivePreset = 8191;

struct ActivePreset {
  enum class Kind : std::uint8_t { Absent, NoneSelected, Program };
  Kind kind = Kind::Absent;
  std::uint32_t index = 0;  // the program index when kind is Program
  friend bool operator==(const ActivePreset&, const ActivePreset&) = default;
};

// Asks the controller's IUnitInfo, else the component's, for the attribute of program 0
// in list 0. Texts that are not an optional sign and digits, values out of range and
// any refusal read as absent. [ui thread]
ActivePreset read_active_preset(vst3::abi::IComponent* component,
                                vst3::abi::IEditController* controller);
// The attribute's text as read_active_preset judges it. [any thread]
ActivePreset parse_active_preset(std::string_view text);

// {"presets": [{"index", "listId", "name", "category" (only when not empty),
// "isUser"}, …]}
base::json::Value programs_value(const std::vector<ProgramEntry>& programs);

}  // namespace vst3host
