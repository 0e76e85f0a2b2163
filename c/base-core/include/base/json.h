#pragma once
// The suite's one strict JSON layer, used for every saved record (settings,
// projects, plug-in state). A small document model whose objects keep their
// members in order, a strict reader that reports the line and column of every
// fault, typed field readers whose messages name the field, and a writer whose
// number layout is fixed: integers plain, floats in their shortest round-trip
// form for their own width with ".0" on whole numbers and exponents like
// "1e-7", non-finite floats as null.
//
// Message texts follow one family throughout, e.g. "missing field `audio_path`",
// "duplicate field `title`", "invalid type: string \"x\", expected f32",
// "trailing characters"; JsonError::text() appends " at line L column C".
//
// Everything here is pure and allocates; call it off the audio thread. [any thread]

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_error.h"
#include "base/sha256.h"

namespace base::json {

// 1-based line and column (in bytes) of a place in the parsed text; 0 = unknown
// (a value built in code has no position).
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

class Value;
struct Member;

// Text held by the document: up to 7 bytes inside the handle itself, longer text
// in one heap block of exactly its size, so a parsed string costs no more than
// its bytes and a word. Reads as a std::string_view.
class String {
 public:
  String() noexcept = default;
  String(std::string_view text);  // NOLINT: text converts implicitly, as std::string does
  String(const std::string& text) : String(std::string_view(text)) {}
  String(const char* text) : String(std::string_view(text)) {}
  String(const String& other) : String(other.view()) {}
  String(String&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String() { release(); }

  std::string_view view() const noexcept;
  operator std::string_view() const noexcept { return view(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return bits_ == 0; }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const String& a, const String& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const String& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const String& a, const char* b) noexcept { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& os, const String& s) { return os << s.view(); }

 private:
  void release() noexcept;
  // 0: empty; low bit set: inline, the length in bits 1-3 and the bytes in bytes
  // 1-7; otherwise a pointer to a block of its size and then its bytes.
  std::uintptr_t bits_ = 0;
};

namespace detail {

// The storage of Array and Object: one heap block holding the size, the capacity,
// the closing bracket's position and the items. A parsed container gets a block of
// exactly its size; an empty one none, its closing position kept in the handle.
template <class T>
class Items {
 public:
  Items() noexcept = default;
  Items(std::initializer_list<T> items);
  Items(const Items& other);
  Items(Items&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  Items& operator=(const Items& other);
  Items& operator=(Items&& other) noexcept;
  ~Items() { release(); }

  std::size_t size() const noexcept { return block() ? block()->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  std::size_t capacity() const noexcept { return block() ? block()->capacity : 0; }
  T* data() noexcept { return block() ? block()->items() : nullptr; }
  const T* data() const noexcept { return block() ? block()->items() : nullptr; }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + size(); }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  T& operator[](std::size_t i) noexcept { return data()[i]; }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size() - 1]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  // Room for `n` items in all (never less than held); growth by push_back doubles.
  void reserve(std::size_t n);
  void push_back(T item);
  template <class... A>
  T& emplace_back(A&&... args) {
    grow_for_one();
    T* slot = block()->items() + block()->size;
    new (slot) T(std::forward<A>(args)...);
    ++block()->size;
    return *slot;
  }
  void clear() noexcept;

  Position end_position() const noexcept;
  void set_end_position(Position at) noexcept;

  friend bool operator==(const Items& a, const Items& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
    Position end;
    T* items() noexcept { return reinterpret_cast<T*>(this + 1); }
  };
  Block* block() const noexcept {
    return (bits_ & 1) != 0 ? nullptr : reinterpret_cast<Block*>(bits_);
  }
  void grow_for_one();
  void reallocate(std::size_t capacity);
  void release() noexcept;
  // 0: empty, no position; low bit set: empty with the closing position inline
  // (line in bits 33-63, column in bits 1-32); otherwise the block.
  std::uintptr_t bits_ = 0;
};

}  // namespace detail

// An array's elements; an object's members in document (or insertion) order.
using Array = detail::Items<Value>;
using Object = detail::Items<Member>;

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// How a number is held and written: integers exactly; Float32 is written in the
// shortest text that reads back to the same 32-bit value, Float64 likewise for 64 bits.
// The reader gives Unsigned for non-negative integers that fit 64 bits, Signed for
// negative ones that fit, and Float64 for everything else.
enum class NumberKind : std::uint8_t { Unsigned, Signed, Float64, Float32 };

class Value {
 public:
  Value() noexcept : bits_(0) {}  // null
  Value(std::nullptr_t) noexcept : bits_(0) {}
  Value(bool b) noexcept : meta_(tags(Kind::Bool)), bits_(b ? 1 : 0) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T v)
  noexcept : meta_(tags(Kind::Number, NumberKind::Unsigned)), bits_(static_cast<std::uint64_t>(v)) {
    if constexpr (std::is_signed_v<T>) {
      if (v < 0) meta_ = tags(Kind::Number, NumberKind::Signed);
    }
  }
  Value(double d) noexcept
      : meta_(tags(Kind::Number, NumberKind::Float64)), bits_(std::bit_cast<std::uint64_t>(d)) {}
  Value(float f) noexcept
      : meta_(tags(Kind::Number, NumberKind::Float32)),
        bits_(std::bit_cast<std::uint64_t>(static_cast<double>(f))) {}
  Value(String s) noexcept : meta_(tags(Kind::String)), string_(std::move(s)) {}
  Value(const std::string& s) : Value(String(s)) {}
  Value(std::string_view s) : Value(String(s)) {}
  Value(const char* s) : Value(String(s)) {}
  Value(Array a) noexcept : meta_(tags(Kind::Array)), array_(std::move(a)) {}
  Value(Object o) noexcept : meta_(tags(Kind::Object)), object_(std::move(o)) {}
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { destroy(); }

  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }
  // null when absent.
  template <class T>
  static Value optional(const std::optional<T>& v) {
    return v ? Value(*v) : Value();
  }

  Kind kind() const noexcept { return static_cast<Kind>(meta_ & 7u); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_number() const noexcept { return kind() == Kind::Number; }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }

  // Accessors of the held kind; calling one on another kind is a programming error
  // (std::bad_variant_access). Use read<T>() for checked reading with messages.
  bool as_bool() const { return expect(Kind::Bool).bits_ != 0; }
  std::string_view as_string() const { return expect(Kind::String).string_.view(); }
  const Array& as_array() const { return expect(Kind::Array).array_; }
  Array& as_array() { return const_cast<Value&>(expect(Kind::Array)).array_; }
  const Object& as_object() const { return expect(Kind::Object).object_; }
  Object& as_object() { return const_cast<Value&>(expect(Kind::Object)).object_; }
  NumberKind number_kind() const {
    return static_cast<NumberKind>((expect(Kind::Number).meta_ >> 3) & 3u);
  }
  std::uint64_t as_unsigned() const { return expect(Kind::Number).bits_; }  // Unsigned only
  std::int64_t as_signed() const {                                           // Signed only
    return static_cast<std::int64_t>(expect(Kind::Number).bits_);
  }
  double as_double() const;  // any number, converted

  // Appends a member (objects) keeping insertion order; a key already present is
  // replaced where it stands. Returns *this for chaining.
  Value& set(String key, Value v);
  // Appends an element (arrays).
  Value& push(Value v);
  // The first member named `key`, or nullptr (also when this is not an object).
  const Value* find(std::string_view key) const noexcept;

  // Where the value began in the parsed text, and for arrays and objects where
  // its closing bracket stands (a scalar ends where it begins); unknown for values
  // built in code. Lines beyond 2^27 - 1 read as that line.
  Position position() const noexcept { return {meta_ >> 5, column_}; }
  Position end_position() const noexcept;
  void set_positions(Position begin, Position end) noexcept;

  // Structural equality (numbers compare by kind and value; positions ignored).
  friend bool operator==(const Value& a, const Value& b);

 private:
  static constexpr std::uint32_t tags(Kind k, NumberKind n = NumberKind::Unsigned) noexcept {
    return static_cast<std::uint32_t>(k) | (static_cast<std::uint32_t>(n) << 3);
  }
  const Value& expect(Kind k) const {
    if (kind() != k) throw std::bad_variant_access();
    return *this;
  }
  void destroy() noexcept;
  void take(Value&& other) noexcept;

  // Kind in bits 0-2, number kind in bits 3-4, the line of `position()` above.
  std::uint32_t meta_ = 0;
  std::uint32_t column_ = 0;
  union {
    std::uint64_t bits_;  // null 0, boolean 0/1, the number's bits (a float as a double)
    String string_;
    Array array_;
    Object object_;
  };
};

struct Member {
  String key;
  Value value;
  Position key_position{};  // where the key's opening quote stood
  friend bool operator==(const Member& a, const Member& b) {
    return a.key == b.key && a.value == b.value;
  }
};
static_assert(sizeof(Value) == 16 && sizeof(Member) == 32);

namespace detail {

template <class T>
Items<T>::Items(std::initializer_list<T> items) {
  reserve(items.size());
  for (const T& item : items) emplace_back(item);
}

template <class T>
Items<T>::Items(const Items& other) {
  if (other.block() == nullptr) {
    bits_ = other.bits_;
    return;
  }
  reserve(other.size());
  for (const T& item : other) emplace_back(item);
  block()->end = other.block()->end;
}

template <class T>
Items<T>& Items<T>::operator=(const Items& other) {
  if (this != &other) *this = Items(other);
  return *this;
}

template <class T>
Items<T>& Items<T>::operator=(Items&& other) noexcept {
  if (this != &other) {
    release();
    bits_ = std::exchange(other.bits_, 0);
  }
  return *this;
}

template <class T>
void Items<T>::reserve(std::size_t n) {
  if (n > capacity()) reallocate(n);
}

template <class T>
void Items<T>::push_back(T item) {
  emplace_back(std::move(item));
}

template <class T>
void Items<T>::grow_for_one() {
  const std::size_t held = size();
  if (held == capacity()) reallocate(held < 2 ? 4 : 2 * held);
}

template <class T>
void Items<T>::reallocate(std::size_t n) {
  if (n > UINT32_MAX) throw std::length_error("JSON container too large");
  const Position end = end_position();
  static_assert(sizeof(Block) == 16 && alignof(T) <= alignof(Block) * 2);
  auto* grown = static_cast<Block*>(::operator new(sizeof(Block) + n * sizeof(T)));
  grown->size = 0;
  grown->capacity = static_cast<std::uint32_t>(n);
  grown->end = end;
  if (Block* old = block()) {
    for (std::uint32_t i = 0; i < old->size; ++i) {
      new (grown->items() + i) T(std::move(old->items()[i]));
      old->items()[i].~T();
    }
    grown->size = old->size;
    ::operator delete(old);
  }
  bits_ = reinterpret_cast<std::uintptr_t>(grown);
}

template <class T>
void Items<T>::clear() noexcept {
  if (Block* b = block()) {
    for (std::uint32_t i = 0; i < b->size; ++i) b->items()[i].~T();
    b->size = 0;
  }
}

template <class T>
void Items<T>::release() noexcept {
  clear();
  if (Block* b = block()) ::operator delete(b);
  bits_ = 0;
}

template <class T>
Position Items<T>::end_position() const noexcept {
  if (const Block* b = block()) return b->end;
  if (bits_ == 0) return {};
  return {static_cast<std::uint32_t>(bits_ >> 33), static_cast<std::uint32_t>(bits_ >> 1)};
}

template <class T>
void Items<T>::set_end_position(Position at) noexcept {
  if (Block* b = block()) {
    b->end = at;
  } else if (at == Position{}) {
    bits_ = 0;
  } else {
    bits_ = (std::uintptr_t{at.line & 0x7fffffffu} << 33) | (std::uintptr_t{at.column} << 1) | 1u;
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Reading text

struct ParseOptions {
  // Arrays and objects may nest this deep (the outermost counts as level 1);
  // one level more fails with "recursion limit exceeded".
  std::size_t max_depth = 127;
};

// What the pull reader found next. Scalars carry their value (see the accessors);
// Key is an object member's key (text()); End follows the top-level value and the
// whitespace after it.
enum class Token : std::uint8_t {
  Null,
  Bool,
  Unsigned,  // a non-negative integer that fits 64 bits
  Signed,    // a negative integer that fits 64 bits
  Float,     // any other number, as a double
  String,
  BeginArray,
  EndArray,
  BeginObject,
  Key,
  EndObject,
  End,
};

// The one JSON tokenizer: every token of one document in order, strictly checked,
// with the open arrays and objects on its own stack (not the thread's), so only
// `max_depth` bounds the nesting. The first error ends the reading: every later
// call returns it again.
class PullReader {
 public:
  explicit PullReader(std::string_view text, const ParseOptions& options = {});
  ~PullReader();
  PullReader(PullReader&&) noexcept;
  PullReader& operator=(PullReader&&) noexcept;

  std::expected<Token, JsonError> next();

  // Where the last token began (for EndArray/EndObject: its bracket).
  Position position() const noexcept;
  bool boolean() const noexcept;                  // Bool
  std::uint64_t unsigned_value() const noexcept;  // Unsigned
  std::int64_t signed_value() const noexcept;     // Signed
  double float_value() const noexcept;            // Float
  const std::string& text() const noexcept;       // String, Key
  std::string take_text() noexcept;               // String, Key, moved out

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads exactly one JSON value; only whitespace (space, tab, line feed, carriage
// return) may follow it, else "trailing characters". Strings must be UTF-8.
// Keys given twice are kept in order; the record reader refuses them.
std::expected<Value, JsonError> parse(std::string_view text, const ParseOptions& options = {});

// ---------------------------------------------------------------------------
// Writing text

struct WriteOptions {
  bool pretty = false;  // false: no whitespace between tokens; true: two-space indent
};

// The one JSON writer. Tokens go straight to their target: a string the caller
// owns, or a SHA-256 digest fed through a small buffer, so that a record's text
// and its digest come from the same bytes whatever the record's size. Commas and
// (when pretty) indents are placed by the writer; the caller only opens, keys and
// closes. A string that is not valid UTF-8 is written as "" and fails finish().
class Writer {
 public:
  explicit Writer(std::string& out, const WriteOptions& options = {});
  explicit Writer(Sha256& digest);  // always compact
  ~Writer();                        // flushes what is buffered into the digest
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void null();
  void boolean(bool b);
  void unsigned_integer(std::uint64_t v);
  void signed_integer(std::int64_t v);
  template <std::integral T>
  requires(!std::same_as<T, bool>) void integer(T v) {
    if constexpr (std::is_signed_v<T>) {
      signed_integer(v);
    } else {
      unsigned_integer(v);
    }
  }
  void f32(float v);   // shortest 32-bit round-trip text; null when not finite
  void f64(double v);  // likewise at 64 bits
  void string(std::string_view s);
  void begin_array();
  void end_array();
  void begin_object();
  void key(std::string_view k);  // then exactly one value
  void end_object();
  void value(const Value& v);  // a whole document value
  // Marks the output as failed with a message of the value's own (the first one
  // given is kept); the caller still writes a placeholder token.
  void fail(std::string message);

  // Flushes into the digest; fails when a string was not valid UTF-8 ("string is
  // not valid UTF-8") or a value marked the output failed (its message).
  std::expected<void, JsonError> finish();

 private:
  enum class Open : std::uint8_t { Empty, Filled, AfterKey };
  static constexpr std::size_t kFlushBytes = 4096;
  void before_value();
  void close(char bracket);
  void newline();
  void flush();
  void spill();

  std::string* out_;
  Sha256* digest_ = nullptr;
  std::string own_;  // the digest's buffer
  std::vector<Open> open_;
  bool pretty_ = false;
  bool failed_ = false;
  std::string failure_;  // empty: the default UTF-8 message
};

// Writes `value`; fails only on a string that is not valid UTF-8.
std::expected<std::string, JsonError> write(const Value& value, const WriteOptions& options = {});
// Appends to `out` (reserve it first to control allocation).
std::expected<void, JsonError> write_to(std::string& out, const Value& value,
                                        const WriteOptions& options = {});

// The writer's number layout: shortest round-trip digits of the given width,
// "120.0", "0.78", "1e-7", "1.5e300"; plain from 1e-5 below 1e16 at 64 bits and
// from 1e-6 below 1e13 at 32 bits; "null" when not finite.
std::string format_float(double v);
std::string format_float(float v);
// The same layout, plain from 10^-plain_from_exponent (5 gives the writer's own layout).
std::string format_float(double v, int plain_from_exponent);

// ---------------------------------------------------------------------------
// Typed reading with messages

// What a value is, as the messages show it: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe(const Value& v);

// Messages at the value's position.
JsonError invalid_type(const Value& found, std::string_view expected);
JsonError invalid_value(const Value& found, std::string_view expected);
// A record's own message at the value's position (e.g. "sample span is reversed").
JsonError custom_error(const Value& at, std::string message);

// Reads a value as T: bool ("a boolean"), std::string ("a string"), float ("f32",
// any number, rounded to nearest; one that rounds beyond the float range is
// "invalid value: floating point `1e39`, expected f32"),
// double ("f64"), or an integer type ("u8" … "i64": only JSON integers in range;
// out of range is "invalid value: integer `N`, expected u8").
template <class T>
std::expected<T, JsonError> read(const Value& v);

template <>
std::expected<bool, JsonError> read<bool>(const Value& v);
template <>
std::expected<std::string, JsonError> read<std::string>(const Value& v);
template <>
std::expected<float, JsonError> read<float>(const Value& v);
template <>
std::expected<double, JsonError> read<double>(const Value& v);

// Any number as the nearest 32-bit float, one that rounds beyond the float range
// as infinity of its sign, for records whose validity check refuses an infinite
// field after reading ("invalid type: …, expected f32" for another kind).
std::expected<float, JsonError> read_f32_or_infinity(const Value& v);

// A string that names a file. One holding a NUL is refused ("invalid value:
// string \"a\\u0000b\", expected a path without NUL characters"): the system
// would open the path cut short at the NUL while the record kept the whole text.
std::expected<std::string, JsonError> read_path(const Value& v);

namespace detail {
std::expected<std::uint64_t, JsonError> read_unsigned(const Value& v, std::uint64_t max,
                                                      std::string_view name);
std::expected<std::int64_t, JsonError> read_signed(const Value& v, std::int64_t min,
                                                   std::int64_t max, std::string_view name);
template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}
}  // namespace detail

template <class T>
std::expected<T, JsonError> read(const Value& v) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "no reader for this type");
  if constexpr (std::is_signed_v<T>) {
    auto r = detail::read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                 detail::integer_name<T>());
    if (!r) return std::unexpected(std::move(r.error()));
    return static_cast<T>(*r);
  } else {
    auto r = detail::read_unsigned(v, std::numeric_limits<T>::max(), detail::integer_name<T>());
    if (!r) return std::unexpected(std::move(r.error()));
    return static_cast<T>(*r);
  }
}

// The value as an array ("invalid type: …, expected a sequence").
std::expected<std::reference_wrapper<const Array>, JsonError> read_array(const Value& v);
// Every element of an array read by `read_one` (a function of one Value giving
// std::expected<T, JsonError>), stopping at the first error.
template <class T, class Read>
std::expected<std::vector<T>, JsonError> read_list(const Value& v, Read read_one) {
  auto array = read_array(v);
  if (!array) return std::unexpected(std::move(array.error()));
  std::vector<T> items;
  items.reserve(array->get().size());
  for (const Value& item : array->get()) {
    auto one = read_one(item);
    if (!one) return std::unexpected(std::move(one.error()));
    items.push_back(std::move(*one));
  }
  return items;
}

// An array of exactly `length` elements: another kind is "invalid type: …, expected
// an array of length N"; fewer elements "invalid length K, expected an array of
// length N" (at the closing bracket); more "trailing characters" (at the first extra).
std::expected<std::reference_wrapper<const Array>, JsonError> read_fixed_array(const Value& v,
                                                                               std::size_t length);
// The index of the string among `names` (exact match); another string is
// "unknown variant `x`, expected `A` or `B`", another kind "invalid type: …,
// expected variant identifier".
std::expected<std::size_t, JsonError> read_variant(const Value& v,
                                                   std::span<const std::string_view> names);

// A unit variant of an enumeration: the string naming it, or an object with exactly
// one member whose key names it and whose value is null ({"degree": null}). A name
// outside `names` is read_variant's message; another shape "invalid type: …,
// expected variant identifier"; an object of another size "expected map with a
// single key"; a non-null member value "invalid type: …, expected unit variant".
std::expected<std::size_t, JsonError> read_unit_variant(const Value& v,
                                                        std::span<const std::string_view> names);

// An externally tagged variant that may carry data: the bare string naming it (no
// payload), or an object with exactly one member whose key names it and whose value
// is the payload. Names and shapes are refused as read_unit_variant refuses them;
// what the payload must be is the caller's to check.
struct TaggedVariant {
  std::size_t index = 0;
  const Value* payload = nullptr;  // nullptr for the bare string; points into the value
};
std::expected<TaggedVariant, JsonError> read_tagged_variant(
    const Value& v, std::span<const std::string_view> names);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF).
bool is_valid_utf8(std::string_view text) noexcept;

// ---------------------------------------------------------------------------
// Records

enum class UnknownFields : std::uint8_t {
  Skip,    // other keys are skipped with their values
  Refuse,  // "unknown field `k`, expected one of `a`, `b`, `c`"
};

// The shape of one record. `fields` (in record order) must outlive every reader.
struct RecordShape {
  std::string_view name;  // "HostStemImport": expected "struct HostStemImport"
  std::span<const std::string_view> fields;
  UnknownFields unknown = UnknownFields::Skip;
  // Also accept a JSON array of the values in field order. It must hold at least
  // `positional_minimum` values (the rest are absent), else "invalid length N,
  // expected struct Name with K elements"; more than K values: "trailing characters".
  bool positional = false;
  std::size_t positional_minimum = std::numeric_limits<std::size_t>::max();  // max = all
};

// Checks a value against a record shape (object or, where allowed, array; no key
// twice; unknown keys as the shape says) and then hands out its fields. The reader
// points into the value: keep the value alive while it is used.
class RecordReader {
 public:
  static std::expected<RecordReader, JsonError> open(const Value& v, const RecordShape& shape);

  // The field's value (null included), or nullptr when absent.
  const Value* find(std::string_view field) const;
  // The field's value; absent: "missing field `f`" at the record's end.
  std::expected<std::reference_wrapper<const Value>, JsonError> required(
      std::string_view field) const;

  // Required field read as T.
  template <class T>
  std::expected<T, JsonError> get(std::string_view field) const {
    auto v = required(field);
    if (!v) return std::unexpected(std::move(v.error()));
    return read<T>(v->get());
  }
  // Required field read by `read_one` (a function of one Value giving a
  // std::expected<T, JsonError>); absent: "missing field `f`".
  template <class Read>
  auto get_with(std::string_view field, Read read_one) const
      -> decltype(read_one(std::declval<const Value&>())) {
    auto v = required(field);
    if (!v) return std::unexpected(std::move(v.error()));
    return read_one(v->get());
  }
  // Optional field: absent or null reads as nothing.
  template <class T>
  std::expected<std::optional<T>, JsonError> get_optional(std::string_view field) const {
    const Value* v = find(field);
    if (v == nullptr || v->is_null()) return std::optional<T>{};
    auto r = read<T>(*v);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<T>(std::move(*r));
  }
  // Optional field with a default for absent or null.
  template <class T>
  std::expected<T, JsonError> get_or(std::string_view field, T fallback) const {
    auto r = get_optional<T>(field);
    if (!r) return std::unexpected(std::move(r.error()));
    return r->has_value() ? std::move(**r) : std::move(fallback);
  }
  // Optional field with a default for absent only: a null is present and must be a T
  // itself (for a boolean: "invalid type: null, expected a boolean").
  template <class T>
  std::expected<T, JsonError> get_present_or(std::string_view field, T fallback) const {
    const Value* v = find(field);
    if (v == nullptr) return fallback;
    return read<T>(*v);
  }

  const Value& value() const noexcept { return *value_; }

 private:
  RecordReader(const Value& v, const RecordShape& shape) : value_(&v), shape_(shape) {}
  const Value* value_;
  RecordShape shape_;
  std::vector<const Value*> slots_;  // one per field, nullptr when absent
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" ("there are no fields" for none).
std::string expected_list(std::span<const std::string_view> names);

// The record messages, each at the place given.
JsonError missing_field(std::string_view field, Position at);
JsonError duplicate_field(std::string_view field, Position at);
JsonError unknown_field(std::string_view field, std::span<const std::string_view> fields,
                        Position at);
JsonError invalid_length(std::size_t found, std::string_view expected, Position at);
JsonError trailing_characters(Position at);

// An integer of type T other than 0 ("invalid value: integer `0`, expected a nonzero u32").
template <class T>
std::expected<T, JsonError> read_nonzero(const Value& v) {
  auto r = read<T>(v);
  if (!r) return r;
  if (*r == 0) {
    return std::unexpected(
        invalid_value(v, std::string("a nonzero ") + std::string(detail::integer_name<T>())));
  }
  return r;
}

// ---------------------------------------------------------------------------
// Declarative records
//
// A codec is a type with `static std::expected<T, JsonError> read(const Value&)`
// and `static void write(Writer&, const T&)`. A record's codec is one table of
// its fields in declaration order, and that table alone drives the object and
// the positional form, the writer and every record message.

template <class T>
struct Codec;  // the plain types: integers, float (f32), double (f64), bool, std::string

template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> {
  static std::expected<T, JsonError> read(const Value& v) { return json::read<T>(v); }
  static void write(Writer& w, T v) { w.integer(v); }
};
template <>
struct Codec<bool> {
  static std::expected<bool, JsonError> read(const Value& v) { return json::read<bool>(v); }
  static void write(Writer& w, bool v) { w.boolean(v); }
};
template <>
struct Codec<float> {
  static std::expected<float, JsonError> read(const Value& v) { return json::read<float>(v); }
  static void write(Writer& w, float v) { w.f32(v); }
};
// A float read by read_f32_or_infinity, written as Codec<float> writes it.
struct F32OrInfinityCodec {
  static std::expected<float, JsonError> read(const Value& v) { return read_f32_or_infinity(v); }
  static void write(Writer& w, float v) { w.f32(v); }
};
template <>
struct Codec<double> {
  static std::expected<double, JsonError> read(const Value& v) { return json::read<double>(v); }
  static void write(Writer& w, double v) { w.f64(v); }
};
template <>
struct Codec<std::string> {
  static std::expected<std::string, JsonError> read(const Value& v) {
    return json::read<std::string>(v);
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

// An integer other than 0.
template <class T>
struct NonZeroCodec {
  static std::expected<T, JsonError> read(const Value& v) { return read_nonzero<T>(v); }
  static void write(Writer& w, T v) { w.integer(v); }
};

// null for nothing.
template <class C>
struct OptionalCodec {
  using Item = typename decltype(C::read(std::declval<const Value&>()))::value_type;
  static std::expected<std::optional<Item>, JsonError> read(const Value& v) {
    if (v.is_null()) return std::optional<Item>{};
    auto r = C::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Item>(std::move(*r));
  }
  static void write(Writer& w, const std::optional<Item>& v) {
    if (v) {
      C::write(w, *v);
    } else {
      w.null();
    }
  }
};

// An array of items, each through C.
template <class C>
struct ListCodec {
  using Item = typename decltype(C::read(std::declval<const Value&>()))::value_type;
  static std::expected<std::vector<Item>, JsonError> read(const Value& v) {
    return read_list<Item>(v, [](const Value& item) { return C::read(item); });
  }
  static void write(Writer& w, const std::vector<Item>& items) {
    w.begin_array();
    for (const Item& item : items) C::write(w, item);
    w.end_array();
  }
};

enum class Presence : std::uint8_t {
  Required,  // absent: "missing field `k`" (object form) or a too short array
  Default,   // absent: the field keeps the value the record starts from
};

template <class R>
struct Field {
  std::string_view key;
  Presence presence = Presence::Required;
  bool null_is_absent = false;  // a null value reads as if the key were absent
  std::expected<void, JsonError> (*read)(const Value& v, R& record) = nullptr;
  void (*write)(Writer& w, const R& record) = nullptr;
  bool (*written)(const R& record) = nullptr;  // nullptr: always written
};

template <class R>
struct RecordTable {
  std::string_view name;  // "PitchTrack": expected "struct PitchTrack"
  std::span<const Field<R>> fields;
  UnknownFields unknown = UnknownFields::Skip;
  bool positional = true;  // an array of the values in field order also reads
  // The positional form must hold at least this many values (max = all); the
  // missing trailing ones are absent.
  std::size_t positional_minimum = std::numeric_limits<std::size_t>::max();
};

namespace detail {
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};
constexpr std::size_t kMaxRecordFields = 32;
}  // namespace detail

// The field `Member` through the codec C (the plain codec of its type by default).
template <auto Member, class C = Codec<typename detail::MemberOf<decltype(Member)>::Type>>
constexpr Field<typename detail::MemberOf<decltype(Member)>::Record> field(
    std::string_view key, Presence presence = Presence::Required, bool null_is_absent = false,
    bool (*written)(const typename detail::MemberOf<decltype(Member)>::Record&) = nullptr) {
  using R = typename detail::MemberOf<decltype(Member)>::Record;
  return Field<R>{
      key,
      presence,
      null_is_absent,
      [](const Value& v, R& record) -> std::expected<void, JsonError> {
        auto r = C::read(v);
        if (!r) return std::unexpected(std::move(r.error()));
        record.*Member = std::move(*r);
        return {};
      },
      [](Writer& w, const R& record) { C::write(w, record.*Member); },
      written,
  };
}

// Reads the record into `record` (which holds the defaults): an object whose keys
// may stand in any order, or where the table allows, the positional array. Errors
// come in reading order: a bad value, a key given twice or a refused one where it
// stands; a missing key at the object's end (the first in table order); a short
// array at its end; an extra element where it stands.
template <class R>
std::expected<void, JsonError> read_record_into(const Value& v, const RecordTable<R>& table,
                                                R& record) {
  const std::size_t count = table.fields.size();
  if (v.is_object()) {
    bool seen[detail::kMaxRecordFields] = {};
    for (const Member& m : v.as_object()) {
      std::size_t j = 0;
      while (j < count && table.fields[j].key != m.key) ++j;
      if (j == count) {
        if (table.unknown == UnknownFields::Skip) continue;
        std::string_view names[detail::kMaxRecordFields];
        for (std::size_t k = 0; k < count; ++k) names[k] = table.fields[k].key;
        return std::unexpected(
            unknown_field(m.key, std::span<const std::string_view>(names, count), m.key_position));
      }
      if (seen[j]) return std::unexpected(duplicate_field(m.key, m.key_position));
      seen[j] = true;
      const Field<R>& f = table.fields[j];
      if (f.null_is_absent && m.value.is_null()) continue;
      auto r = f.read(m.value, record);
      if (!r) return r;
    }
    for (std::size_t j = 0; j < count; ++j) {
      if (!seen[j] && table.fields[j].presence == Presence::Required)
        return std::unexpected(missing_field(table.fields[j].key, v.end_position()));
    }
    return {};
  }
  if (v.is_array() && table.positional) {
    const Array& a = v.as_array();
    const std::size_t n = std::min(a.size(), count);
    for (std::size_t j = 0; j < n; ++j) {
      const Field<R>& f = table.fields[j];
      if (f.null_is_absent && a[j].is_null()) continue;
      auto r = f.read(a[j], record);
      if (!r) return r;
    }
    if (a.size() < std::min(table.positional_minimum, count)) {
      return std::unexpected(invalid_length(a.size(),
                                            std::string("struct ") + std::string(table.name) +
                                                " with " + std::to_string(count) + " elements",
                                            v.end_position()));
    }
    if (a.size() > count) return std::unexpected(trailing_characters(a[count].position()));
    return {};
  }
  return std::unexpected(invalid_type(v, std::string("struct ") + std::string(table.name)));
}

template <class R>
std::expected<R, JsonError> read_record(const Value& v, const RecordTable<R>& table,
                                        R record = R{}) {
  auto r = read_record_into(v, table, record);
  if (!r) return std::unexpected(std::move(r.error()));
  return record;
}

// The object form: keys in table order, each field unless its `written` says no.
template <class R>
void write_record(Writer& w, const R& record, const RecordTable<R>& table) {
  w.begin_object();
  for (const Field<R>& f : table.fields) {
    if (f.written != nullptr && !f.written(record)) continue;
    w.key(f.key);
    f.write(w, record);
  }
  w.end_object();
}

// A codec for a record of its table (`Table` a constant with static storage).
template <class R, const RecordTable<R>& Table>
struct RecordCodec {
  static std::expected<R, JsonError> read(const Value& v) { return read_record(v, Table); }
  static void write(Writer& w, const R& record) { write_record(w, record, Table); }
};

// A unit-only enumeration through its names in value order: written as the name,
// read from the name or {"name": null}. `Names` is an array of std::string_view
// with static storage.
template <class E, const auto& Names>
struct NameCodec {
  static std::expected<E, JsonError> read(const Value& v) {
    auto index = read_unit_variant(v, Names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  }
  static void write(Writer& w, E e) { w.string(Names[static_cast<std::size_t>(e)]); }
};

// A value's compact text through codec C, and the SHA-256 of the same bytes.
template <class C, class T>
std::string to_text(const T& value) {
  std::string out;
  Writer w(out);
  C::write(w, value);
  (void)w.finish();  // a string that is not UTF-8 has been written as ""
  return out;
}
template <class C, class T>
Sha256Digest to_digest(const T& value) {
  Sha256 digest;
  {
    Writer w(digest);
    C::write(w, value);
    (void)w.finish();
  }
  return digest.finish();
}
// The text, or the writer's failure (a string that is not UTF-8, or a codec's own
// refusal such as a path that is not Unicode).
template <class C, class T>
std::expected<std::string, JsonError> try_to_text(const T& value,
                                                  const WriteOptions& options = {}) {
  std::string out;
  Writer w(out, options);
  C::write(w, value);
  if (auto done = w.finish(); !done) return std::unexpected(std::move(done.error()));
  return out;
}
// Parses `text` and reads one value through codec C.
template <class C>
auto from_text(std::string_view text, const ParseOptions& options = {})
    -> decltype(C::read(std::declval<const Value&>())) {
  auto v = parse(text, options);
  if (!v) return std::unexpected(std::move(v.error()));
  return C::read(*v);
}

}  // namespace base::json

// Assigns the value of a std::expected reader result, or returns its error from the
// enclosing function (whose result is a std::expected with the same error type).
#define BASE_JSON_READ(target, expr)                                                              \
  do {                                                                                            \
    auto base_json_read_result = (expr);                                                          \
    if (!base_json_read_result) return std::unexpected(std::move(base_json_read_result.error())); \
    target = std::move(*base_json_read_result);                                                   \
  } while (false)
