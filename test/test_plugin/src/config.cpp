#include "config.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json.h"

namespace test_plugin {

namespace json = base::json;

Calls& calls() {
  static Calls c;
  return c;
}

namespace {

// A class id whose 16 bytes spell "OrvTestPlugin" and the index.
ClassConfig generated_class(std::size_t index) {
  ClassConfig c{};
  const char prefix[] = "OrvTestPlug";
  std::copy(prefix, prefix + 11, c.cid);
  for (int k = 0; k < 5; ++k) c.cid[15 - k] = static_cast<unsigned char>(index >> (8 * k));
  c.name = "Test Plugin " + std::to_string(index);
  c.sub_categories = "Fx";
  c.version = "1.0.0";
  return c;
}

int hex(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return 0;
}

std::string text_or(const json::Value& v, const char* key, std::string fallback) {
  const json::Value* f = v.find(key);
  return f != nullptr && f->is_string() ? f->as_string() : fallback;
}

std::int64_t number_or(const json::Value& v, const char* key, std::int64_t fallback) {
  const json::Value* f = v.find(key);
  if (f == nullptr || !f->is_number()) return fallback;
  return static_cast<std::int64_t>(f->as_double());
}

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
  if (const json::Value* vendor = v.find("factory_vendor"))
    config.factory_vendor = vendor->is_string() ? std::optional(vendor->as_string()) : std::nullopt;
  if (const json::Value* count = v.find("reported_count"); count && count->is_number())
    config.reported_count = static_cast<std::int32_t>(count->as_double());
  config.noise = text_or(v, "noise", "");

  if (const json::Value* list = v.find("classes"); list && list->is_array()) {
    for (const json::Value& item : list->as_array()) {
      ClassConfig c = generated_class(config.classes.size());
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
  const std::int64_t generated = number_or(v, "generated_classes", v.find("classes") ? 0 : 1);
  for (std::int64_t i = 0; i < generated; ++i)
    config.classes.push_back(generated_class(config.classes.size()));
  return config;
}

void make_noise(const Config& config) {
  if (config.noise.empty()) return;
  std::fputs(config.noise.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(config.noise.c_str(), stderr);
  (void)!write(STDOUT_FILENO, config.noise.data(), config.noise.size());
}

}  // namespace test_plugin
