#pragma once
// Typed temporary memory: values kept between passes under (id, value type). A read
// with another type than the one written finds nothing. Values are copies: readers
// get a copy, writers replace the whole value. Entries not touched for a configured
// number of passes may be dropped (Context options); nothing here is ever persisted.
//
// [ui thread] A Memory belongs to one Context and is used by the thread running it.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "ui/id.h"

namespace ui {

namespace detail {
// One distinct address per value type, without RTTI.
template <class T>
struct TypeTag {
  static constexpr char tag = 0;
};
using TypeKey = const void*;
template <class T>
constexpr TypeKey type_key() {
  return &TypeTag<T>::tag;
}

struct AnyValue {
  virtual ~AnyValue() = default;
};
template <class T>
struct Value final : AnyValue {
  template <class U>
  explicit Value(U&& v) : value(std::forward<U>(v)) {}
  T value;
};
}  // namespace detail

class Memory {
 public:
  template <class T>
  std::optional<T> read(Id id) {
    if (auto* p = find<T>(id)) return *p;
    return std::nullopt;
  }
  template <class T>
  T read_or(Id id, T fallback) {
    if (auto* p = find<T>(id)) return *p;
    return fallback;
  }
  template <class T>
  void write(Id id, T value) {
    auto& slot = entries_[Key{id, detail::type_key<T>()}];
    slot.value = std::make_unique<detail::Value<T>>(std::move(value));
    slot.last_pass = pass_;
  }
  // The value, removed: a second take finds nothing.
  template <class T>
  std::optional<T> take(Id id) {
    auto it = entries_.find(Key{id, detail::type_key<T>()});
    if (it == entries_.end()) return std::nullopt;
    std::optional<T> out(std::move(static_cast<detail::Value<T>*>(it->second.value.get())->value));
    entries_.erase(it);
    return out;
  }
  template <class T>
  void remove(Id id) {
    entries_.erase(Key{id, detail::type_key<T>()});
  }
  // In-place access, inserting `initial` when absent. The reference is valid until the
  // next insertion or removal.
  template <class T>
  T& get_or_insert(Id id, T initial) {
    if (auto* p = find<T>(id)) return *p;
    write<T>(id, std::move(initial));
    return *find<T>(id);
  }
  // One object of type T per memory (a per-context registry), made on first use.
  template <class T>
  T& singleton() {
    return get_or_insert<T>(Id::null(), T{});
  }
  template <class T>
  bool contains(Id id) const {
    return entries_.count(Key{id, detail::type_key<T>()}) != 0;
  }

  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

  // Context bookkeeping: the pass reads and writes are stamped with, and dropping of
  // entries untouched for more than max_idle_passes (0 keeps everything).
  void set_pass(std::uint64_t pass) { pass_ = pass; }
  void drop_idle(std::uint64_t max_idle_passes);

 private:
  struct Key {
    Id id;
    detail::TypeKey type;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return static_cast<std::size_t>(
          k.id.value() ^ (reinterpret_cast<std::uintptr_t>(k.type) * 0x9e3779b97f4a7c15ull));
    }
  };
  struct Entry {
    std::unique_ptr<detail::AnyValue> value;
    std::uint64_t last_pass = 0;
  };

  template <class T>
  T* find(Id id) {
    auto it = entries_.find(Key{id, detail::type_key<T>()});
    if (it == entries_.end()) return nullptr;
    it->second.last_pass = pass_;
    return &static_cast<detail::Value<T>*>(it->second.value.get())->value;
  }

  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::uint64_t pass_ = 0;
};

}  // namespace ui
