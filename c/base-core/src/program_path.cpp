#include "base/program_path.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace base {

std::optional<std::filesystem::path> running_executable_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

std::optional<std::filesystem::path> running_executable_folder() {
  auto exe = running_executable_path();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path();
}

std::optional<std::filesystem::path> module_folder_of(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map)
    return std::nullopt;
  // The program itself has no name in its link map (the loader reports the name it was
  // started by, relative to a working folder that may have changed since).
  if (map->l_name == nullptr || map->l_name[0] == '\0') return running_executable_folder();
  std::error_code ec;
  const std::filesystem::path module = std::filesystem::canonical(map->l_name, ec);
  if (ec || !module.has_parent_path()) return std::nullopt;
  return module.parent_path();
}

std::optional<std::filesystem::path> bundle_resources_of(
    const std::filesystem::path& module_folder) {
  const std::filesystem::path folder = module_folder.lexically_normal();
  // A trailing separator leaves an empty last component: step over it.
  const std::filesystem::path platform = folder.has_filename() ? folder : folder.parent_path();
  if (!platform.has_relative_path() || !platform.has_filename()) return std::nullopt;
  const std::filesystem::path contents = platform.parent_path();
  if (contents.filename() != "Contents") return std::nullopt;
  return contents / "Resources";
}

namespace {

// An address inside this library's code: it belongs to whichever module the library
// was linked into (each plug-in module carries its own copy).
void own_module_anchor() {}

}  // namespace

std::optional<std::filesystem::path> own_bundle_resources() {
  const auto folder = module_folder_of(reinterpret_cast<const void*>(&own_module_anchor));
  if (!folder) return std::nullopt;
  return bundle_resources_of(*folder);
}

bool keep_module_loaded(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map)
    return false;
  if (map->l_name == nullptr || map->l_name[0] == '\0') return true;
  // RTLD_NODELETE on a module already loaded marks it never to be unmapped; the
  // reference this takes is never given back either.
  return dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

}  // namespace base
