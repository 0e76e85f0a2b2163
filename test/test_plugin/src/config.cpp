/*
 * Turns the JSON file in the bundle's Resources folder into a Config and owns the module's call
 * counters. load_config finds the file from where the running module was loaded, parses it and
 * hands the nested "instance" object to read_instance, which in turn uses read_process and
 * read_view. The small readers ending in _or return their fallback when a key is missing or has
 * the wrong type, and callers pass the struct's own default, so a file needs to name only the
 * settings it changes. Nothing parsed is kept between calls.
 */
#include "config.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "vst3/abi/types.h"

namespace test_plugin {

namespace json = base::json;

// The function-local static is built on first use and shared by every caller in this module image,
// so the exported pointer to it stays valid while the image is mapped. config_path also uses this
// function's address to find out which file the module came from.
Calls& calls() {
  static Calls c;
  return c;
}

namespace {

// A class id whose 16 bytes spell "OrvTestPlugin" and the index.
ClassConfig generated_class(std::size_t index) {
  ClassConfig c{};
  // Eleven prefix letters and five index bytes fill the 16 bytes exactly; changing the prefix
  // length means changing the copy count and the loop below as well.
  const char prefix[] = "OrvTestPlug";
  std::copy(prefix, prefix + 11, c.cid);
  // Stores the index big-endian at the end of the id: index 258 puts 2 in cid[15], 1 in cid[14]
  // and 0 in cid[11] to cid[13]. Different indices therefore give different ids.
  for (int k = 0; k < 5; ++k) c.cid[15 - k] = static_cast<unsigned char>(index >> (8 * k));
  c.name = "Test Plugin " + std::to_string(index);
  c.sub_categories = "Fx";
  c.version = "1.0.0";
  return c;
}

// A character that is no hex digit counts as 0, so a malformed uid still yields a class id instead
// of an error.
int hex(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return 0;
}

std::string text_or(const json::Value& v, const char* key, std::string fallback) {
  const json::Value* f = v.find(key);
  return f != nullptr && f->is_string() ? std::string(f->as_string()) : fallback;
}

// The number passes through a double and the cast drops its fraction, so 2.9 reads as 2. Integers
// beyond 2^53 may lose their low digits.
std::int64_t number_or(const json::Value& v, const char* key, std::int64_t fallback) {
  const json::Value* f = v.find(key);
  if (f == nullptr || !f->is_number()) return fallback;
  return static_cast<std::int64_t>(f->as_double());
}

// A VST3 result by name ("ok", "false", "not_implemented", …) or by number.
std::int32_t result_or(const json::Value& v, const char* key, std::int32_t fallback) {
  const json::Value* f = v.find(key);
  if (f == nullptr) return fallback;
  if (f->is_number()) return static_cast<std::int32_t>(f->as_double());
  if (!f->is_string()) return fallback;
  const std::string name(f->as_string());
  if (name == "ok") return vst3::abi::kResultOk;
  if (name == "false") return vst3::abi::kResultFalse;
  if (name == "not_implemented") return vst3::abi::kNotImplemented;
  if (name == "invalid_argument") return vst3::abi::kInvalidArgument;
  if (name == "internal_error") return vst3::abi::kInternalError;
  if (name == "no_interface") return vst3::abi::kNoInterface;
  // An unknown name is not reported: a misspelt result quietly leaves the fallback, which for the
  // settings read here is the struct's default.
  return fallback;
}

bool bool_or(const json::Value& v, const char* key, bool fallback) {
  const json::Value* f = v.find(key);
  return f != nullptr && f->is_bool() ? f->as_bool() : fallback;
}

// The fallback applies only when the key is missing or not an array. An empty array is a valid
// answer and gives an instance without buses in that direction. Fields an item leaves out keep
// BusConfig's defaults, so [{"channels": 1}] is one main bus with one channel, named "Bus", with
// flags 1.
std::vector<BusConfig> buses_or(const json::Value& v, const char* key,
                                std::vector<BusConfig> fallback) {
  const json::Value* list = v.find(key);
  if (list == nullptr || !list->is_array()) return fallback;
  std::vector<BusConfig> buses;
  for (const json::Value& item : list->as_array()) {
    BusConfig b;
    b.channels = static_cast<std::int32_t>(number_or(item, "channels", b.channels));
    b.type = text_or(item, "type", "main") == "aux" ? 1 : 0;
    // Left unset without a number, so that the mask is derived from the channel count instead; a
    // fallback value here would hide that difference.
    if (const json::Value* a = item.find("arrangement"); a && a->is_number())
      b.arrangement = static_cast<std::uint64_t>(a->as_double());
    b.name = text_or(item, "name", b.name);
    b.flags = static_cast<std::uint32_t>(number_or(item, "flags", b.flags));
    buses.push_back(std::move(b));
  }
  return buses;
}

double real_or(const json::Value& v, const char* key, double fallback) {
  const json::Value* f = v.find(key);
  // JSON has no literal for NaN, so the string "nan" stands for it. This lets a test send NaN as a
  // parameter value, velocity, gain or musical position.
  if (f != nullptr && f->is_string() && f->as_string() == "nan") return std::nan("");
  return f != nullptr && f->is_number() ? f->as_double() : fallback;
}

// One output event: a note on or off, poly pressure or an event of any other type
// with its header only.
vst3::abi::Event read_output_event(const json::Value& v) {
  using namespace vst3::abi;
  // Zeroed first, so an event type that none of the branches below handles carries a clean header
  // and no stray payload bytes.
  vst3::abi::Event e{};
  e.type = static_cast<uint16>(number_or(v, "type", kNoteOnEvent));
  e.busIndex = static_cast<int32>(number_or(v, "bus", 0));
  e.sampleOffset = static_cast<int32>(number_or(v, "offset", 0));
  e.ppqPosition = real_or(v, "ppq", 0.0);
  const auto channel = static_cast<int16>(number_or(v, "channel", 0));
  const auto pitch = static_cast<int16>(number_or(v, "pitch", 60));
  const auto velocity = static_cast<float>(real_or(v, "velocity", 0.5));
  // The fields are positional and their order differs between the event structs: tuning comes
  // before velocity in a note-on but last in a note-off. The -1 is the note id, VST3's value for a
  // note without one.
  if (e.type == kNoteOnEvent) e.noteOn = NoteOnEvent{channel, pitch, 0.0f, velocity, 0, -1};
  if (e.type == kNoteOffEvent) e.noteOff = NoteOffEvent{channel, pitch, velocity, -1, 0.0f};
  if (e.type == kPolyPressureEvent)
    e.polyPressure = PolyPressureEvent{channel, pitch, velocity, -1};
  return e;
}

// [{"id": N, "value": x}, …]
std::vector<InstanceConfig::Edit> edits_or(const json::Value& v, const char* key) {
  // There is no fallback list: a missing key means no edits. An item without an id addresses
  // parameter 0, and one without a value sets 0.0.
  std::vector<InstanceConfig::Edit> edits;
  if (const json::Value* list = v.find(key); list && list->is_array())
    for (const json::Value& item : list->as_array())
      edits.push_back(
          {static_cast<vst3::abi::ParamID>(number_or(item, "id", 0)), real_or(item, "value", 0.0)});
  return edits;
}

// Starts from the struct's defaults and passes each one back in as the fallback, so a default is
// written down only in config.h. The two output lists have none and stay empty unless given.
ProcessConfig read_process(const json::Value& v) {
  ProcessConfig c;
  c.record = bool_or(v, "record", c.record);
  c.gain = static_cast<float>(real_or(v, "gain", c.gain));
  c.nan_output = bool_or(v, "nan_output", c.nan_output);
  c.result = result_or(v, "result", c.result);
  c.restart_flags = static_cast<std::int32_t>(number_or(v, "restart_flags", c.restart_flags));
  c.restart_on_call = static_cast<std::int32_t>(number_or(v, "restart_on_call", c.restart_on_call));
  if (const json::Value* list = v.find("output_events"); list && list->is_array())
    for (const json::Value& item : list->as_array())
      c.output_events.push_back(read_output_event(item));
  if (const json::Value* list = v.find("output_points"); list && list->is_array()) {
    for (const json::Value& item : list->as_array())
      c.output_points.push_back(ProcessConfig::Point{
          static_cast<vst3::abi::ParamID>(number_or(item, "id", 0)),
          static_cast<std::int32_t>(number_or(item, "offset", 0)), real_or(item, "value", 0.0)});
  }
  return c;
}

ViewConfig read_view(const json::Value& v) {
  ViewConfig c;
  // The default here differs from the struct's: ViewConfig starts as None, but once a "view"
  // object is present, even an empty one, the kind becomes X11. A configuration that wants no view
  // either leaves the object out or says "none".
  const std::string kind = text_or(v, "kind", "x11");
  c.kind = kind == "refusing"  ? ViewConfig::Kind::Refusing
           : kind == "none"    ? ViewConfig::Kind::None
           : kind == "surface" ? ViewConfig::Kind::Surface
                               : ViewConfig::Kind::X11;
  c.get_size = result_or(v, "get_size", c.get_size);
  c.width = static_cast<std::int32_t>(number_or(v, "width", c.width));
  c.height = static_cast<std::int32_t>(number_or(v, "height", c.height));
  c.scale_support = bool_or(v, "scale_support", c.scale_support);
  c.attached = result_or(v, "attached", c.attached);
  c.timer_ms = static_cast<std::uint64_t>(number_or(v, "timer_ms", 20));
  c.descriptor = bool_or(v, "descriptor", c.descriptor);
  c.resize_width = static_cast<std::int32_t>(number_or(v, "resize_width", 0));
  c.resize_height = static_cast<std::int32_t>(number_or(v, "resize_height", 0));
  return c;
}

InstanceConfig read_instance(const json::Value& v) {
  InstanceConfig c;
  // As with the other word settings, an unknown word selects the last branch of the chain, which
  // is also the default, so "seperate" and "separate" behave alike.
  const std::string controller = text_or(v, "controller", "separate");
  c.controller = controller == "single"    ? InstanceConfig::Controller::Single
                 : controller == "none"    ? InstanceConfig::Controller::None
                 : controller == "refused" ? InstanceConfig::Controller::Refused
                                           : InstanceConfig::Controller::Separate;
  c.connection_points = bool_or(v, "connection_points", c.connection_points);
  c.plugin_base = bool_or(v, "plugin_base", c.plugin_base);
  c.audio_processor = bool_or(v, "audio_processor", c.audio_processor);
  c.initialize = result_or(v, "initialize", c.initialize);
  c.controller_initialize = result_or(v, "controller_initialize", c.controller_initialize);
  c.inputs = buses_or(v, "inputs", c.inputs);
  c.outputs = buses_or(v, "outputs", c.outputs);
  c.event_inputs = static_cast<std::int32_t>(number_or(v, "event_inputs", c.event_inputs));
  c.event_outputs = static_cast<std::int32_t>(number_or(v, "event_outputs", c.event_outputs));
  const std::string arrangements = text_or(v, "arrangements", "flexible");
  c.arrangements = arrangements == "fixed"         ? InstanceConfig::Arrangements::Fixed
                   : arrangements == "unsupported" ? InstanceConfig::Arrangements::Unsupported
                                                   : InstanceConfig::Arrangements::Flexible;
  c.setup_processing = result_or(v, "setup_processing", c.setup_processing);
  c.set_active = result_or(v, "set_active", c.set_active);
  c.set_processing = result_or(v, "set_processing", c.set_processing);
  c.restart_flags = static_cast<std::int32_t>(number_or(v, "restart_flags", c.restart_flags));
  c.restart_on_activation =
      static_cast<std::int32_t>(number_or(v, "restart_on_activation", c.restart_on_activation));
  c.component_state = text_or(v, "component_state", c.component_state);
  c.controller_state = text_or(v, "controller_state", c.controller_state);
  c.state_framing = text_or(v, "state_framing", "raw") == "counted"
                        ? InstanceConfig::StateFraming::Counted
                        : InstanceConfig::StateFraming::Raw;
  c.stem_import = result_or(v, "stem_import", c.stem_import);
  c.set_state_edits = edits_or(v, "set_state_edits");
  c.parameters = edits_or(v, "parameters");
  c.set_param = result_or(v, "set_param", c.set_param);
  c.params_in_state = bool_or(v, "params_in_state", c.params_in_state);
  // Set only when the text is given, because an unset value means the attribute is refused, which
  // differs from answering with some text.
  if (const json::Value* text = v.find("active_preset"); text && text->is_string())
    c.active_preset = text->as_string();
  c.component_get_state = result_or(v, "component_get_state", c.component_get_state);
  c.component_set_state = result_or(v, "component_set_state", c.component_set_state);
  c.controller_get_state = result_or(v, "controller_get_state", c.controller_get_state);
  c.controller_set_state = result_or(v, "controller_set_state", c.controller_set_state);
  c.controller_set_component_state =
      result_or(v, "controller_set_component_state", c.controller_set_component_state);
  const std::string units = text_or(v, "units", "none");
  c.units = units == "controller"  ? InstanceConfig::Units::Controller
            : units == "component" ? InstanceConfig::Units::Component
            : units == "both"      ? InstanceConfig::Units::Both
                                   : InstanceConfig::Units::None;
  c.program_lists = static_cast<std::int32_t>(number_or(v, "program_lists", c.program_lists));
  c.list_info_fails = bool_or(v, "list_info_fails", c.list_info_fails);
  c.list_id = static_cast<std::int32_t>(number_or(v, "list_id", c.list_id));
  // Stays unset when absent, since only then does the component use the controller's list id.
  // program_count below works likewise: unset means the count follows the programs listed, while a
  // number may deliberately disagree with them.
  if (const json::Value* n = v.find("component_list_id"); n && n->is_number())
    c.component_list_id = static_cast<std::int32_t>(n->as_double());
  if (const json::Value* n = v.find("program_count"); n && n->is_number())
    c.program_count = static_cast<std::int32_t>(n->as_double());
  if (const json::Value* list = v.find("programs"); list && list->is_array()) {
    // Every item takes a place in the list, even one without a readable name, so program indices
    // match positions in the file. {"category": "Bass"} gives a program whose name is absent.
    for (const json::Value& item : list->as_array()) {
      ProgramConfig p;
      if (const json::Value* name = item.find("name"); name && name->is_string())
        p.name = name->as_string();
      if (const json::Value* category = item.find("category"); category && category->is_string())
        p.category = category->as_string();
      c.programs.push_back(std::move(p));
    }
  }
  c.generated_programs =
      static_cast<std::int32_t>(number_or(v, "generated_programs", c.generated_programs));
  c.latency = static_cast<std::uint32_t>(number_or(v, "latency", c.latency));
  // A "process" or "view" that is no object is ignored and leaves the defaults, which for the view
  // means none at all.
  if (const json::Value* process = v.find("process"); process && process->is_object())
    c.process = read_process(*process);
  if (const json::Value* view = v.find("view"); view && view->is_object())
    c.view = read_view(*view);
  return c;
}

// dladdr reports the file that contains calls(), which is the copy of the module now running, so
// each bundle reads its own configuration. If that fails the path is empty, the file cannot be
// opened and load_config falls back to the defaults.
std::filesystem::path config_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&calls), &info) == 0 || info.dli_fname == nullptr) return {};
  // <bundle>/Contents/<architecture>/<module>  ->  <bundle>/Contents/Resources/<file>
  return std::filesystem::path(info.dli_fname).parent_path().parent_path() / "Resources" /
         kConfigFile;
}

}  // namespace

Config load_config() {
  Config config;
  std::ifstream in(config_path());
  std::ostringstream text;
  if (in) text << in.rdbuf();
  auto doc = json::parse(in ? text.str() : "{}");
  // Malformed JSON, or a document that is no object, is replaced by an empty object. From here on
  // v is always an object and each lookup below can fall back; v refers into doc, so doc must
  // outlive it.
  if (!doc || !doc->is_object()) doc = json::Value::object();
  const json::Value& v = *doc;

  const std::string entry = text_or(v, "module_entry", "ok");
  config.entry = entry == "false"   ? Config::Entry::False
                 : entry == "crash" ? Config::Entry::Crash
                 : entry == "hang"  ? Config::Entry::Hang
                                    : Config::Entry::Ok;
  config.entry_delay_ms = static_cast<int>(number_or(v, "entry_delay_ms", 0));
  config.exit_delay_ms = static_cast<int>(number_or(v, "exit_delay_ms", 0));
  config.null_factory = text_or(v, "factory", "normal") == "null";
  const std::string interfaces = text_or(v, "interfaces", "factory2");
  config.interfaces = interfaces == "basic"     ? Config::Interfaces::Basic
                      : interfaces == "unicode" ? Config::Interfaces::Unicode
                                                : Config::Interfaces::Factory2;
  // Three cases: without the key the default vendor stays, a string replaces it, and any other
  // type, such as null, clears it so that getFactoryInfo fails.
  if (const json::Value* vendor = v.find("factory_vendor"))
    config.factory_vendor =
        vendor->is_string() ? std::optional(std::string(vendor->as_string())) : std::nullopt;
  if (const json::Value* count = v.find("reported_count"); count && count->is_number())
    config.reported_count = static_cast<std::int32_t>(count->as_double());
  config.noise = text_or(v, "noise", "");

  if (const json::Value* list = v.find("classes"); list && list->is_array()) {
    for (const json::Value& item : list->as_array()) {
      // Each listed class starts as the generated one for its position, so an item that names only
      // what matters still has a distinct id, a name and a version.
      ClassConfig c = generated_class(config.classes.size());
      // The uid is used only at exactly 32 characters, two per byte from left to right: "1F" at
      // the start makes cid[0] 1 * 16 + 15 = 31. With any other length the generated id stays.
      if (const std::string uid = text_or(item, "uid", ""); uid.size() == 32)
        for (int i = 0; i < 16; ++i)
          c.cid[i] = static_cast<unsigned char>(hex(uid[2 * i]) * 16 + hex(uid[2 * i + 1]));
      c.name = text_or(item, "name", c.name);
      c.category = text_or(item, "category", c.category);
      c.vendor = text_or(item, "vendor", c.vendor);
      c.version = text_or(item, "version", c.version);
      c.sub_categories = text_or(item, "sub_categories", c.sub_categories);
      if (const json::Value* fails = item.find("info_fails"); fails && fails->is_bool())
        c.info_fails = fails->as_bool();
      config.classes.push_back(std::move(c));
    }
  }
  if (const json::Value* instance = v.find("instance"); instance && instance->is_object())
    config.instance = read_instance(*instance);
  // One class is generated by default, but none once the "classes" key exists, so an empty list
  // gives a factory without classes. An explicit count adds to the listed ones: two listed and
  // "generated_classes": 3 make five.
  const std::int64_t generated = number_or(v, "generated_classes", v.find("classes") ? 0 : 1);
  // The index continues from the current list size, so generated ids and names do not repeat those
  // given to earlier entries by position. A count of zero or less adds nothing.
  for (std::int64_t i = 0; i < generated; ++i)
    config.classes.push_back(generated_class(config.classes.size()));
  return config;
}

void make_noise(const Config& config) {
  if (config.noise.empty()) return;
  std::fputs(config.noise.c_str(), stdout);
  // Flushed so that the buffered text leaves before the direct write to the descriptor below.
  // Standard output thus gets the noise twice, once through stdio and once past it, which
  // exercises a host that captures either route.
  std::fflush(stdout);
  std::fputs(config.noise.c_str(), stderr);
  (void)!write(STDOUT_FILENO, config.noise.data(), config.noise.size());
}

}  // namespace test_plugin
