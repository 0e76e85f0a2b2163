/*
 * Reads a plug-in's programs and its selected preset through IUnitInfo and turns the program list
 * into JSON. The list and the preset readers both get the interface from query_unit_info, so they
 * agree on which object answers. A plug-in without units, lists or a readable preset gives an
 * empty result, and only a program count above the caller's limit is an error. The preset arrives
 * as text, which parse_active_preset turns into a program number, an explicit "none selected" or
 * the default value.
 */
#include <cstring>

#include "vst3/abi/text.h"
#include "vst3host/program_list.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

// Folds ASCII letters by hand, so the locale has no influence. "User" and "USER" match, while
// "Users" fails on its length.
bool is_user_category(std::string_view category) {
  if (category.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = category[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "user"[i]) return false;
  }
  return true;
}

}  // namespace

// The controller is asked first and the component only when there is no controller or it lacks the
// interface. The result is null when neither has it.
ComPtr<IUnitInfo> query_unit_info(IComponent* component, IEditController* controller) {
  if (controller != nullptr) {
    if (auto info = ComPtr<IEditController>::share(controller).query<IUnitInfo>())
      return std::move(*info);
  }
  if (auto info = ComPtr<IComponent>::share(component).query<IUnitInfo>()) return std::move(*info);
  return {};
}

std::expected<std::vector<ProgramEntry>, Vst3HostError> list_programs(IComponent* component,
                                                                      IEditController* controller,
                                                                      std::int32_t limit) {
  std::vector<ProgramEntry> programs;
  const ComPtr<IUnitInfo> units = query_unit_info(component, controller);
  if (!units || units->getProgramListCount() < 1) return programs;
  ProgramListInfo list{};
  if (units->getProgramListInfo(0, &list) != kResultOk) return programs;
  // Checked before the loop, so an oversized list costs no name queries and gives no partial
  // result.
  if (list.programCount > limit)
    return std::unexpected(
        Vst3HostError{Vst3HostError::UnsupportedProgramCount{list.programCount}});
  for (std::int32_t i = 0; i < list.programCount; ++i) {
    String128 name{};
    // A program without a readable name is left out, but the others keep the plug-in's own
    // numbering: if the second of three fails, the entries carry the indexes 0 and 2.
    if (units->getProgramName(list.id, i, name) != kResultOk) continue;
    String128 category{};
    ProgramEntry entry;
    if (units->getProgramInfo(list.id, i, "Category", category) == kResultOk)
      entry.category = string128_to_utf8(category);
    entry.index = static_cast<std::uint64_t>(i);
    entry.list_id = list.id;
    entry.name = string128_to_utf8(name);
    entry.is_user = is_user_category(entry.category);
    programs.push_back(std::move(entry));
  }
  return programs;
}

ActivePreset parse_active_preset(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Empty text and a lone sign have no digits and give the default value.
  if (i == text.size()) return {};
  // Digits only, within the signed 32-bit range.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return {};
    magnitude = magnitude * 10 + (text[i] - '0');
    // Tested after each digit, so the magnitude is at most 2^31 before the next multiplication and
    // cannot overflow 64 bits, however long the text is.
    if (magnitude > kLimit) return {};
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // The loop lets 2147483648 through because it is valid with a minus sign; as a positive number
  // it is refused here.
  if (value >= kLimit) return {};
  if (value == -1) return ActivePreset{ActivePreset::Kind::NoneSelected, 0};
  if (value >= 0 && value <= kMaxActivePreset)
    return ActivePreset{ActivePreset::Kind::Program, static_cast<std::uint32_t>(value)};
  return {};
}

ActivePreset read_active_preset(IComponent* component, IEditController* controller) {
  String128 text{};
  {
    const ComPtr<IUnitInfo> units = query_unit_info(component, controller);
    if (!units || units->getProgramInfo(0, 0, kActivePresetAttribute, text) != kResultOk) return {};
  }
  return parse_active_preset(string128_to_utf8(text));
}

base::json::Value programs_value(const std::vector<ProgramEntry>& programs) {
  base::json::Value list = base::json::Value::array();
  for (const ProgramEntry& p : programs) {
    base::json::Value entry = base::json::Value::object();
    entry.set("index", p.index);
    entry.set("listId", p.list_id);
    entry.set("name", p.name);
    // The key is left out for an empty category, so readers of the JSON must treat it as optional.
    if (!p.category.empty()) entry.set("category", p.category);
    entry.set("isUser", p.is_user);
    list.push(std::move(entry));
  }
  return base::json::Value::object().set("presets", std::move(list));
}

}  // namespace vst3host
