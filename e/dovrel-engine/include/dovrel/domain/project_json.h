#pragma once
// The project's JSON form: compact, keys in the record's order, integers plain,
// a non-finite float as null. Reading takes the object or the array form of every
// record, skips unknown keys, refuses a key given twice and names the key of a
// value it refuses; the clock is rebuilt and a refused clock fails the read. The
// rest is not validated here. [any thread, allocates]

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "dovrel/domain/project.h"

namespace dovrel {

struct ProjectCodec {
  static std::expected<Project, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Project& project);
};

struct ClockDataCodec {
  static std::expected<ClockData, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const ClockData& clock);
};

std::expected<std::string, base::json::JsonError> project_to_json(const Project& project);
std::expected<Project, base::json::JsonError> project_from_json(std::string_view text);

}  // namespace dovrel
