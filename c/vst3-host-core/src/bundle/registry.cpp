/*
 * Loads plug-in modules into the process, keeps at most one live object per canonical path, and
 * reads the audio-effect classes a module's factory offers. SharedModule::load does the work: it
 * runs dlopen, the entry hook and the factory lookup in that order, and the destructor undoes them
 * in reverse. A process-wide registry holds weak references, so the module goes when its last
 * owner lets go, while the load lock keeps loads and teardowns from overlapping. ModuleHandleCache
 * does the same sharing one level up, for the handles that wrap a module. The listing functions
 * turn factory records into descriptors.
 */
#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "bundle/path_text.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/module_entry.h"
#include "vst3/abi/text.h"
#include "vst3host/bundle_scanner.h"
#include "vst3host/module_registry.h"

namespace vst3host {

namespace fs = std::filesystem;
using namespace vst3::abi;

namespace {

// A Linux module offers ModuleEntry/ModuleExit; one built for the Windows convention
// offers InitDll/ExitDll instead. Each exit hook is called only after its own entry.
constexpr const char* kModuleEntry = "ModuleEntry";
constexpr const char* kModuleExit = "ModuleExit";
constexpr const char* kInitDll = "InitDll";
constexpr const char* kExitDll = "ExitDll";
using InitDllFn = bool (*)();

// Keyed by the text of the canonical path, so a link and its target find the same module. The weak
// references let the registry find a module without keeping it loaded.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<SharedModule>> modules;  // guarded by mutex
};

// Both live for the whole process (never destroyed), so a module released during exit
// can still tear down. Taken in this order: the load lock first, then the registry's.
Registry& registry() {
  static Registry* const r = new Registry;
  return *r;
}
// Serialises loading and teardown across all modules, not just those with the same key. It is not
// recursive and is held while entry hooks, exit hooks and the factory's release run, so none of
// these may load a module or drop the last reference to one.
std::mutex& module_load_lock() {
  static std::mutex* const m = new std::mutex;
  return *m;
}

// Empty both for an unknown key and for a module whose last owner has gone but whose teardown has
// not yet erased the entry.
std::shared_ptr<SharedModule> registered(const std::string& key) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.modules.find(key);
  return it == r.modules.end() ? nullptr : it->second.lock();
}

// Null when the library does not export the name, so callers test the result before calling.
// Nothing checks that Fn matches the real signature.
template <class Fn>
Fn symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

// Takes over the factory reference as obtained, without adding one, and the open library; the
// destructor gives both back.
SharedModule::SharedModule(fs::path module_path, fs::path canonical_path, IPluginFactory* factory,
                           void* library, EntryHook hook) noexcept
    : module_path_(std::move(module_path)),
      canonical_path_(std::move(canonical_path)),
      factory_(factory),
      library_(library),
      entry_hook_(hook) {}

namespace {

// Runs at most one hook, and none when neither entry ran. A module without the matching exit hook
// is accepted. The library must still be open, since the hook is looked up here.
void call_exit_hook(void* library, bool module_entry_ran, bool init_dll_ran) {
  if (module_entry_ran) {
    if (auto exit = symbol<ModuleExitFn>(library, kModuleExit)) exit();
  } else if (init_dll_ran) {
    if (auto exit = symbol<ModuleExitFn>(library, kExitDll)) exit();
  }
}

}  // namespace

std::expected<std::shared_ptr<SharedModule>, Vst3HostError> SharedModule::load(
    fs::path module_path) {
  fs::path canonical = canonical_or_same(module_path);
  const std::string key = canonical.native();
  // Quick path that skips the load lock, so a module already in use is returned even while another
  // one is loading.
  if (auto hit = registered(key)) return hit;

  std::lock_guard load_guard(module_load_lock());
  // Another thread may have finished loading it while this one waited.
  if (auto hit = registered(key)) return hit;

  const std::string display = display_path(module_path);
  const auto load_failed = [&](std::string reason) {
    return std::unexpected(Vst3HostError{Vst3HostError::LibraryLoadFailed{display, reason}});
  };
  // A name without a slash would make dlopen search the library path; a module path
  // always names a file.
  std::string file = module_path.native();
  if (file.find('/') == std::string::npos) file.insert(0, "./");
  // Clears any earlier error, so that the text read after a failure belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call into the plug-in;
  // RTLD_LOCAL keeps its symbols from satisfying those of libraries loaded afterwards.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* detail = dlerror();
    return load_failed(detail != nullptr ? valid_text(detail)
                                         : "dlopen failed, but system did not report the error");
  }

  EntryHook hook = EntryHook::None;
  // ModuleEntry takes precedence: a module exporting both conventions has only this one run. When
  // an entry returns false the library is closed without its exit hook, and a module with neither
  // entry is accepted with the hook left at None.
  if (auto entry = symbol<ModuleEntryFn>(library, kModuleEntry)) {
    if (!entry(library)) {
      dlclose(library);
      return load_failed("ModuleEntry returned false");
    }
    hook = EntryHook::ModuleEntry;
  } else if (auto init = symbol<InitDllFn>(library, kInitDll)) {
    if (!init()) {
      dlclose(library);
      return load_failed("InitDll returned false");
    }
    hook = EntryHook::InitDll;
  }

  // Asked for only after the entry hook has succeeded. A missing export and a null factory end in
  // the same error, after the entry hook has been paired with its exit.
  auto get_factory = symbol<GetPluginFactoryFn>(library, kGetPluginFactoryName);
  IPluginFactory* factory = get_factory != nullptr ? get_factory() : nullptr;
  if (factory == nullptr) {
    call_exit_hook(library, hook == EntryHook::ModuleEntry, hook == EntryHook::InitDll);
    dlclose(library);
    return std::unexpected(Vst3HostError{Vst3HostError::MissingFactoryEntry{display}});
  }

  // From here the destructor owns the teardown. The canonical path is moved away, which is why the
  // key was copied from it earlier.
  std::shared_ptr<SharedModule> module(
      new SharedModule(std::move(module_path), std::move(canonical), factory, library, hook));
  {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    r.modules[key] = module;  // a displaced entry is dead: live ones were found above
  }
  return module;
}

SharedModule::~SharedModule() {
  std::lock_guard load_guard(module_load_lock());
  // The factory's code lives in the library, so it is released before the exit hook runs and
  // before dlclose.
  if (IPluginFactory* f = std::exchange(factory_, nullptr)) f->release();
  call_exit_hook(library_, entry_hook_ == EntryHook::ModuleEntry,
                 entry_hook_ == EntryHook::InitDll);
  dlclose(library_);
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.modules.find(canonical_path_.native());
  // The entry may be live again: a load that got the load lock before this teardown stores a new
  // module under the same key, and that one must stay.
  if (it != r.modules.end() && it->second.expired()) r.modules.erase(it);
}

// Borrowed pointer, valid while the module lives. Load refuses a null factory, so null can appear
// only once the destructor has taken it.
IPluginFactory* SharedModule::factory() const {
  if (factory_ == nullptr) broken_invariant("SharedModule factory stays alive until Drop");
  return factory_;
}

std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_bundle_module(
    const fs::path& bundle_path) {
  auto module_path = resolve_bundle_module(bundle_path);
  if (!module_path) return std::unexpected(std::move(module_path.error()));
  return SharedModule::load(std::move(*module_path));
}

namespace {

// Makes a new handle on each success, even around a module that was already loaded; sharing
// handles is left to ModuleHandleCache.
std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> wrap(
    std::expected<std::shared_ptr<SharedModule>, Vst3HostError> module) {
  if (!module) return std::unexpected(std::move(module.error()));
  return std::make_shared<ModuleHandle>(std::move(*module));
}

}  // namespace

std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> open_module_handle(
    const fs::path& module_path) {
  return wrap(SharedModule::load(module_path));
}

std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> open_bundle_handle(
    const fs::path& bundle_path) {
  return wrap(load_bundle_module(bundle_path));
}

std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> ModuleHandleCache::get_or_open(
    const fs::path& bundle_path) {
  auto module_path = resolve_bundle_module(bundle_path);
  if (!module_path) return std::unexpected(std::move(module_path.error()));
  const std::string key = canonical_or_same(*module_path).native();
  {
    std::lock_guard guard(mutex_);
    auto it = handles_.find(key);
    if (it != handles_.end())
      if (auto live = it->second.lock()) return live;
  }
  // Opened without holding the cache's mutex, so a slow load does not block callers asking for
  // other bundles. Two callers may therefore open the same one at once, which the second look
  // below settles.
  auto opened = open_bundle_handle(bundle_path);
  if (!opened) return opened;
  std::lock_guard guard(mutex_);
  // A new key starts with an empty reference and a dead handle's entry is reused; both fail to
  // lock and are filled below.
  std::weak_ptr<ModuleHandle>& slot = handles_[key];
  if (auto live = slot.lock()) return live;  // another caller won meanwhile
  slot = *opened;
  return opened;
}

std::expected<std::vector<PluginDescriptor>, Vst3HostError> list_factory_classes(
    IPluginFactory* factory, const fs::path& bundle_path, const fs::path& module_path,
    const std::optional<std::string>& product_id) {
  std::string factory_vendor;
  {
    PFactoryInfo info{};
    if (factory->getFactoryInfo(&info) == kResultOk)
      factory_vendor = cstring_to_utf8(info.vendor, sizeof info.vendor);
  }
  // As unsigned, -1 becomes 4294967295 and exceeds the limit. Zero passes and gives an empty list,
  // which is a success.
  const int32 count = factory->countClasses();
  // Compared unsigned, so a negative count is refused too.
  if (static_cast<uint32>(count) > static_cast<uint32>(kMaxFactoryClasses))
    return std::unexpected(Vst3HostError{Vst3HostError::UnsupportedClassCount{count}});

  const auto base = ComPtr<IPluginFactory>::share(factory);
  const auto factory3 = base.query<IPluginFactory3>();
  const auto factory2 = base.query<IPluginFactory2>();

  std::vector<PluginDescriptor> classes;
  for (int32 index = 0; index < count; ++index) {
    PluginDescriptor d;
    std::string category;
    unsigned char cid[16];
    PClassInfoW info_w{};
    PClassInfo2 info2{};
    PClassInfo info{};
    // The richest record is tried first, and the fallback is decided per class: an index refused
    // by one interface is still offered to the next. The wide texts are measured in characters
    // with std::size, the narrow ones in bytes with sizeof.
    if (factory3 && (*factory3)->getClassInfoUnicode(index, &info_w) == kResultOk) {
      std::copy(info_w.cid, info_w.cid + 16, cid);
      category = cstring_to_utf8(info_w.category, sizeof info_w.category);
      d.name = string128_to_utf8(info_w.name, std::size(info_w.name));
      d.vendor = string128_to_utf8(info_w.vendor, std::size(info_w.vendor));
      d.version = string128_to_utf8(info_w.version, std::size(info_w.version));
      d.sub_categories = cstring_to_utf8(info_w.subCategories, sizeof info_w.subCategories);
    } else if (factory2 && (*factory2)->getClassInfo2(index, &info2) == kResultOk) {
      std::copy(info2.cid, info2.cid + 16, cid);
      category = cstring_to_utf8(info2.category, sizeof info2.category);
      d.name = cstring_to_utf8(info2.name, sizeof info2.name);
      d.vendor = cstring_to_utf8(info2.vendor, sizeof info2.vendor);
      d.version = cstring_to_utf8(info2.version, sizeof info2.version);
      d.sub_categories = cstring_to_utf8(info2.subCategories, sizeof info2.subCategories);
    } else if (factory->getClassInfo(index, &info) == kResultOk) {
      std::copy(info.cid, info.cid + 16, cid);
      category = cstring_to_utf8(info.category, sizeof info.category);
      // This record fills neither vendor, version nor sub-categories; the vendor comes from the
      // factory below, the other two stay empty.
      d.name = cstring_to_utf8(info.name, sizeof info.name);
    } else {
      // A class that no interface describes is left out without failing the list, and cid, still
      // unset, is never read.
      continue;
    }
    if (category != kVstAudioEffectClass) continue;
    // The text form is what a presets child parses back to find the requested class.
    d.uid = format_class_uid(cid);
    if (d.vendor.empty()) d.vendor = factory_vendor;
    d.category = kVstAudioEffectClass;
    d.bundle_path = bundle_path;
    d.module_path = module_path;
    d.orvath_product_id = product_id;
    classes.push_back(std::move(d));
  }
  return classes;
}

std::expected<std::vector<PluginDescriptor>, Vst3HostError> inspect_module(
    const fs::path& bundle_path, const fs::path& module_path) {
  // Read from the bundle before any plug-in code runs, and copied into every descriptor.
  const std::optional<std::string> product = read_bundle_product(bundle_path);
  auto module = SharedModule::load(module_path);
  if (!module) return std::unexpected(std::move(module.error()));
  auto classes = list_factory_classes((*module)->factory(), bundle_path, module_path, product);
  module->reset();  // unloads the module unless someone else holds it
  return classes;
}

// Runs the plug-in's code in the calling process, unlike probe_bundle, which leaves that to a
// child.
std::expected<std::vector<PluginDescriptor>, Vst3HostError> inspect_bundle(
    const fs::path& bundle_path) {
  auto module_path = resolve_bundle_module(bundle_path);
  if (!module_path) return std::unexpected(std::move(module_path.error()));
  return inspect_module(bundle_path, *module_path);
}

}  // namespace vst3host
