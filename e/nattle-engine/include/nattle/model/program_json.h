#pragma once
// The JSON forms of Patch ({"values", "switches"}), Scene ({"patch", "preset"})
// and Program ({"scenes", "selected", "morph"}), shared by the plug-in state,
// sound files, project and preset documents. Written in member order, floats in
// their shortest 32-bit text; read strictly: members in any order, an unknown,
// repeated or missing member refused, each record also as the array of its
// member values. A number beyond the float range reads as infinity. Validity
// (clean patches, preset range, morph range) is the caller's test after reading.
// [any thread]

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "nattle/model/program.h"

namespace nattle {

struct PatchCodec {
  static std::expected<Patch, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Patch& patch);
};
struct SceneCodec {
  static std::expected<Scene, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Scene& scene);
};
struct ProgramCodec {
  static std::expected<Program, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Program& program);
};

enum class JsonLayout : std::uint8_t { Compact, Pretty };  // pretty: two-space indent

std::string patch_to_json(const Patch& patch, JsonLayout layout = JsonLayout::Compact);
std::string program_to_json(const Program& program, JsonLayout layout = JsonLayout::Compact);
std::expected<Patch, base::json::JsonError> patch_from_json(std::string_view text);
std::expected<Scene, base::json::JsonError> scene_from_json(std::string_view text);
std::expected<Program, base::json::JsonError> program_from_json(std::string_view text);

}  // namespace nattle
