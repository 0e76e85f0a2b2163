/*
 * Converts patches, scenes and programs to and from JSON text through small codecs that nest the
 * way the data does: the program table names the scene pair codec, which calls the scene codec,
 * whose table names the patch codec. Records are driven by constexpr field tables, so reading and
 * writing share one list of names, while arrays and the version letter have their own read and
 * write. A read gives a value or a JsonError. No function here calls is_valid or is_clean, so a
 * decoded value has the right shape but its numbers still have to be checked by the caller.
 */
#include "nattle/model/program_json.h"

#include <array>
#include <type_traits>

namespace nattle {

namespace json = base::json;
using json::field;
using json::JsonError;
using json::Value;

namespace {

// A fixed array of N items of T: "values" (32 numbers) and "switches" (7 booleans).
// Numbers beyond the float range read as infinity, which the validity check of
// every stored patch refuses.
template <class T, std::size_t N>
struct FixedArrayCodec {
  using Item =
      std::conditional_t<std::is_same_v<T, float>, json::F32OrInfinityCodec, json::Codec<T>>;
  // The loop indexes items up to N with no check of its own, so it relies on read_fixed_array
  // having refused any other length first.
  static std::expected<std::array<T, N>, JsonError> read(const Value& v) {
    auto items = json::read_fixed_array(v, N);
    if (!items) return std::unexpected(std::move(items.error()));
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) BASE_JSON_READ(out[i], Item::read(items->get()[i]));
    return out;
  }
  // Item is for reading only. Writing uses the plain json::Codec<T>, as the infinity rule concerns
  // numbers parsed from text.
  static void write(json::Writer& w, const std::array<T, N>& items) {
    w.begin_array();
    for (const T& item : items) json::Codec<T>::write(w, item);
    w.end_array();
  }
};
using ValuesCodec = FixedArrayCodec<float, fx::mixbus::kValueCount>;
using SwitchesCodec = FixedArrayCodec<bool, fx::mixbus::kSwitchCount>;

// "scenes": exactly two, A first.
struct ScenePairCodec {
  static std::expected<std::array<Scene, 2>, JsonError> read(const Value& v) {
    auto items = json::read_fixed_array(v, 2);
    if (!items) return std::unexpected(std::move(items.error()));
    std::array<Scene, 2> out;
    for (std::size_t i = 0; i < 2; ++i) BASE_JSON_READ(out[i], SceneCodec::read(items->get()[i]));
    return out;
  }
  static void write(json::Writer& w, const std::array<Scene, 2>& scenes) {
    w.begin_array();
    for (const Scene& s : scenes) SceneCodec::write(w, s);
    w.end_array();
  }
};

// The position is the enum value in both directions: read casts the index to Version and write
// indexes by the enum, so "B" at index 1 becomes Version(1). Reordering the names would swap the
// selected scene in text already stored.
constexpr std::array<std::string_view, 2> kVersionNames{"A", "B"};

// "selected": exactly the string "A" or "B".
struct VersionCodec {
  static std::expected<Version, JsonError> read(const Value& v) {
    auto index = json::read_variant(v, kVersionNames);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<Version>(*index);
  }
  // Precondition: v is one of the two enumerators, because its number indexes kVersionNames
  // directly.
  static void write(json::Writer& w, Version v) {
    w.string(kVersionNames[static_cast<unsigned>(v)]);
  }
};

constexpr json::Field<Patch> kPatchFields[] = {
    field<&Patch::values, ValuesCodec>("values"),
    field<&Patch::switches, SwitchesCodec>("switches"),
};
// The quoted names are the stored format. With Refuse, renaming a field makes the old name in
// existing text an unknown field, and so an error.
constexpr json::RecordTable<Patch> kPatchTable{"Patch", kPatchFields, json::UnknownFields::Refuse};

// The positional form holds every member, a missing preset as null.
constexpr json::Field<Scene> kSceneFields[] = {
    field<&Scene::patch, PatchCodec>("patch"),
    field<&Scene::preset, json::OptionalCodec<json::Codec<std::uint8_t>>>("preset",
                                                                          json::Presence::Default),
};
// The preset is an optional byte, so null and 0 are different values: null means no preset, 0 is a
// preset that is present.
constexpr json::RecordTable<Scene> kSceneTable{"Scene", kSceneFields, json::UnknownFields::Refuse};

// A morph beyond the float range, such as 1e39, reads as infinity instead of failing here, so its
// value needs a check after decoding.
constexpr json::Field<Program> kProgramFields[] = {
    field<&Program::scenes, ScenePairCodec>("scenes"),
    field<&Program::selected, VersionCodec>("selected"),
    field<&Program::morph, json::F32OrInfinityCodec>("morph"),
};
constexpr json::RecordTable<Program> kProgramTable{"Program", kProgramFields,
                                                   json::UnknownFields::Refuse};

// C cannot be deduced and is named by the caller; T follows from the argument.
template <class C, class T>
std::string text_of(const T& value, JsonLayout layout) {
  std::string out;
  // The writer fills out by reference, so the text is complete only once finish() has run.
  json::Writer w(out, {.pretty = layout == JsonLayout::Pretty});
  C::write(w, value);
  (void)w.finish();  // no strings: nothing can fail
  return out;
}

}  // namespace

std::expected<Patch, JsonError> PatchCodec::read(const Value& v) {
  return json::read_record(v, kPatchTable);
}
void PatchCodec::write(json::Writer& w, const Patch& patch) {
  json::write_record(w, patch, kPatchTable);
}

std::expected<Scene, JsonError> SceneCodec::read(const Value& v) {
  return json::read_record(v, kSceneTable);
}
void SceneCodec::write(json::Writer& w, const Scene& scene) {
  json::write_record(w, scene, kSceneTable);
}

std::expected<Program, JsonError> ProgramCodec::read(const Value& v) {
  return json::read_record(v, kProgramTable);
}
void ProgramCodec::write(json::Writer& w, const Program& program) {
  json::write_record(w, program, kProgramTable);
}

std::string patch_to_json(const Patch& patch, JsonLayout layout) {
  return text_of<PatchCodec>(patch, layout);
}
std::string program_to_json(const Program& program, JsonLayout layout) {
  return text_of<ProgramCodec>(program, layout);
}
// Parses with the default options of from_text, whereas the decoders for stored documents pass
// bundle::kParseOptions.
std::expected<Patch, JsonError> patch_from_json(std::string_view text) {
  return json::from_text<PatchCodec>(text);
}
std::expected<Scene, JsonError> scene_from_json(std::string_view text) {
  return json::from_text<SceneCodec>(text);
}
std::expected<Program, JsonError> program_from_json(std::string_view text) {
  return json::from_text<ProgramCodec>(text);
}

}  // namespace nattle
