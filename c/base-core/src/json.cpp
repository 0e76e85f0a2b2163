// JSON document model, typed readers and record reader.

#include "base/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "json_utf8.h"

namespace base::json {

std::string JsonError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::ostream& operator<<(std::ostream& os, const JsonError& e) {
  return os << e.text();
}

// ---------------------------------------------------------------------------
// String

namespace {
// Header of a heap string: the text follows directly after it in the same allocation, without a
// terminating NUL, so its length comes from size alone.
struct StringBlock {
  std::size_t size;
  char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
};
// One byte of the word holds the tag, which leaves 7 bytes for inline text where a pointer has 64
// bits.
constexpr std::size_t kInlineBytes = sizeof(std::uintptr_t) - 1;
static_assert(std::endian::native == std::endian::little, "inline text follows the tag byte");
}  // namespace

// bits_ has three forms: 0 is the empty string, an odd word holds short text inline, and an even
// nonzero word is a pointer to a StringBlock. Empty text must stay 0, because moves and release()
// use that as the empty state.
String::String(std::string_view text) {
  if (text.empty()) return;
  if (text.size() <= kInlineBytes) {
    // The low byte is the length shifted left by one, plus the inline mark: "abc" gives 3 << 1 | 1
    // = 7, and its three characters fill the next bytes.
    std::uintptr_t bits = (text.size() << 1) | 1u;
    std::memcpy(reinterpret_cast<char*>(&bits) + 1, text.data(), text.size());
    bits_ = bits;
    return;
  }
  // Memory from operator new is aligned well beyond two bytes, so the pointer's low bit is 0 and
  // cannot be taken for the inline mark.
  auto* block = static_cast<StringBlock*>(::operator new(sizeof(StringBlock) + text.size()));
  block->size = text.size();
  std::memcpy(block->bytes(), text.data(), text.size());
  bits_ = reinterpret_cast<std::uintptr_t>(block);
}

String& String::operator=(const String& other) {
  // The copy is made before the old text is released, so a failed allocation leaves this string
  // unchanged.
  if (this != &other) *this = String(other);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    release();
    bits_ = std::exchange(other.bits_, 0);
  }
  return *this;
}

// For inline text the view points into this object itself, so it ends when the String is moved,
// assigned or destroyed, even though no heap block is involved.
std::string_view String::view() const noexcept {
  if (bits_ == 0) return {};
  if ((bits_ & 1) != 0)
    return {reinterpret_cast<const char*>(&bits_) + 1, static_cast<std::size_t>((bits_ >> 1) & 7u)};
  auto* block = reinterpret_cast<StringBlock*>(bits_);
  return {block->bytes(), block->size};
}

// Only an even nonzero word owns memory. Clearing bits_ afterwards makes a second call harmless.
void String::release() noexcept {
  if (bits_ != 0 && (bits_ & 1) == 0) ::operator delete(reinterpret_cast<StringBlock*>(bits_));
  bits_ = 0;
}

// ---------------------------------------------------------------------------
// Value

Value::Value(const Value& other) : meta_(other.meta_), column_(other.column_), bits_(0) {
  switch (other.kind()) {
    case Kind::String:
      new (&string_) String(other.string_);
      break;
    case Kind::Array:
      new (&array_) Array(other.array_);
      break;
    case Kind::Object:
      new (&object_) Object(other.object_);
      break;
    default:
      bits_ = other.bits_;
  }
}

Value::Value(Value&& other) noexcept : bits_(0) {
  take(std::move(other));
}

Value& Value::operator=(const Value& other) {
  // Builds the full copy first and then moves it in, so the old value survives if copying throws.
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    destroy();
    take(std::move(other));
  }
  return *this;
}

// Every payload is one word whose zero is the empty state, so moving is copying
// the word and leaving null behind.
void Value::take(Value&& other) noexcept {
  meta_ = std::exchange(other.meta_, 0);
  column_ = std::exchange(other.column_, 0);
  bits_ = std::exchange(other.bits_, 0);
}

// Ends the lifetime of whichever payload is active and leaves null behind. kind() is read from
// meta_, so meta_ may be cleared only after the switch.
void Value::destroy() noexcept {
  switch (kind()) {
    case Kind::String:
      string_.~String();
      break;
    case Kind::Array:
      array_.~Array();
      break;
    case Kind::Object:
      object_.~Object();
      break;
    default:
      break;
  }
  bits_ = 0;
  meta_ = 0;
}

// The number kind decides how the word is read: integers are converted, while both floating kinds
// hold the bits of a double. Integers beyond 2^53 may be rounded.
double Value::as_double() const {
  expect(Kind::Number);
  switch (number_kind()) {
    case NumberKind::Unsigned:
      return static_cast<double>(bits_);
    case NumberKind::Signed:
      return static_cast<double>(static_cast<std::int64_t>(bits_));
    default:
      return std::bit_cast<double>(bits_);
  }
}

// Only containers record where they end; for other kinds the start position is returned instead.
Position Value::end_position() const noexcept {
  switch (kind()) {
    case Kind::Array:
      return array_.end_position();
    case Kind::Object:
      return object_.end_position();
    default:
      return position();
  }
}

void Value::set_positions(Position begin, Position end) noexcept {
  // The low 5 bits of meta_ are kept, which leaves 27 for the line. A larger line is clamped to
  // 134217727, since its upper bits would be lost in the shift.
  constexpr std::uint32_t kMaxLine = (1u << 27) - 1;
  meta_ = (meta_ & 31u) | (std::min(begin.line, kMaxLine) << 5);
  column_ = begin.column;
  // An empty container keeps its end in its handle; one with items has a block.
  if (is_array()) array_.set_end_position(end);
  if (is_object()) object_.set_end_position(end);
}

// Replaces the value of the first member with an equal key, keeping its place and key position, or
// appends a new member. The scan is linear, so filling an object with n distinct keys takes about
// n * n / 2 comparisons. It returns this value, so calls can be chained.
Value& Value::set(String key, Value v) {
  Object& o = as_object();
  for (Member& m : o) {
    if (m.key == key) {
      m.value = std::move(v);
      return *this;
    }
  }
  o.push_back(Member{std::move(key), std::move(v), {}});
  return *this;
}

Value& Value::push(Value v) {
  as_array().push_back(std::move(v));
  return *this;
}

// Returns nullptr both for a value that is not an object and for an absent key; a key holding JSON
// null yields a pointer to that null value. If a key occurs twice, the first member wins.
const Value* Value::find(std::string_view key) const noexcept {
  if (!is_object()) return nullptr;
  for (const Member& m : as_object()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// Positions are not compared here. Numbers must also agree in kind, so the unsigned integer 1 and
// the floating 1.0 differ.
bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Kind::Number: {
      if (a.number_kind() != b.number_kind()) return false;
      switch (a.number_kind()) {
        case NumberKind::Unsigned:
          return a.as_unsigned() == b.as_unsigned();
        case NumberKind::Signed:
          return a.as_signed() == b.as_signed();
        default: {
          const double x = a.as_double(), y = b.as_double();
          // NaN is treated as equal to NaN, unlike in plain C++, so a value holding one still
          // equals its copy.
          return x == y || (std::isnan(x) && std::isnan(y));
        }
      }
    }
    case Kind::String:
      return a.as_string() == b.as_string();
    case Kind::Array:
      return a.as_array() == b.as_array();
    case Kind::Object:
      return a.as_object() == b.as_object();
  }
  return false;
}

// ---------------------------------------------------------------------------

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Number:
      switch (v.number_kind()) {
        case NumberKind::Unsigned:
          return fmt::format("integer `{}`", v.as_unsigned());
        case NumberKind::Signed:
          return fmt::format("integer `{}`", v.as_signed());
        case NumberKind::Float64:
          return fmt::format("floating point `{}`", format_float(v.as_double()));
        // The payload is held as a double; narrowing it first lets the text be formed from the
        // float, so 0.1f need not show the extra digits of its double form.
        case NumberKind::Float32:
          return fmt::format("floating point `{}`",
                             format_float(static_cast<float>(v.as_double())));
      }
      return "number";
    case Kind::String: {
      // The string as JSON text; invalid UTF-8 cannot come from the reader.
      auto text = write(v);
      return "string " + (text ? *text : std::string("\"?\""));
    }
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "value";
}

JsonError custom_error(const Value& at, std::string message) {
  const Position p = at.position();
  return JsonError{std::move(message), p.line, p.column};
}

// For a value of the wrong kind, such as a string where a number is expected; invalid_value is for
// the right kind with unacceptable content. Both describe the found value and point at its start.
JsonError invalid_type(const Value& found, std::string_view expected) {
  return custom_error(found,
                      fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

JsonError invalid_value(const Value& found, std::string_view expected) {
  return custom_error(found,
                      fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

template <>
std::expected<bool, JsonError> read<bool>(const Value& v) {
  if (!v.is_bool()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.as_bool();
}

template <>
std::expected<std::string, JsonError> read<std::string>(const Value& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return std::string(v.as_string());
}

std::expected<std::string, JsonError> read_path(const Value& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  // A NUL would end the path early in system calls that take C strings, so a different file than
  // the one written could be opened.
  if (v.as_string().find('\0') != std::string_view::npos)
    return std::unexpected(invalid_value(v, "a path without NUL characters"));
  return std::string(v.as_string());
}

template <>
std::expected<double, JsonError> read<double>(const Value& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.as_double();
}

namespace {

// A double narrowed as IEEE rounds to nearest: up to FLT_MAX + half an ulp stays
// FLT_MAX, from there on it is infinity. A plain C++ cast of a double beyond the
// float range is undefined behaviour.
float nearest_float(double d) noexcept {
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // FLT_MAX is 2^128 - 2^104 and the spacing there is 2^104, so half a step further is 2^128 -
  // 2^103. That exact tie already rounds to infinity, hence >= below. For example, 3.5e38 becomes
  // infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::isfinite(d) && std::fabs(d) > kFloatMax) {
    if (std::fabs(d) >= kOverflow) {
      return d > 0 ? std::numeric_limits<float>::infinity()
                   : -std::numeric_limits<float>::infinity();
    }
    return d > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  return static_cast<float>(d);
}

}  // namespace

template <>
std::expected<float, JsonError> read<float>(const Value& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f32"));
  // A number that would round to infinity is refused: an infinite field is written
  // as null, which no float field reads back, so the next save would lose the document.
  const double d = v.as_double();
  const float f = nearest_float(d);
  // Only a finite number that overflows is refused: 1e39 fails here, while an infinity already
  // stored in the value passes through.
  if (std::isfinite(d) && std::isinf(f)) return std::unexpected(invalid_value(v, "f32"));
  return f;
}

// Differs from read<float> in accepting overflow: 1e39 becomes infinity and -1e39 negative
// infinity, without an error.
std::expected<float, JsonError> read_f32_or_infinity(const Value& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f32"));
  return nearest_float(v.as_double());
}

namespace detail {

// Reads an integer from 0 to max; name is the expected type shown in errors. A number of the
// Signed kind is refused whatever its value, as a bad value, while a floating one is a bad type,
// even 1.0.
std::expected<std::uint64_t, JsonError> read_unsigned(const Value& v, std::uint64_t max,
                                                      std::string_view name) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, name));
  switch (v.number_kind()) {
    case NumberKind::Unsigned:
      if (v.as_unsigned() > max) return std::unexpected(invalid_value(v, name));
      return v.as_unsigned();
    case NumberKind::Signed:
      return std::unexpected(invalid_value(v, name));
    default:
      return std::unexpected(invalid_type(v, name));
  }
}

// Accepts both integer kinds within min and max. max must not be negative, because the unsigned
// branch casts it to 64 unsigned bits, where -1 would become the largest number and let everything
// through.
std::expected<std::int64_t, JsonError> read_signed(const Value& v, std::int64_t min,
                                                   std::int64_t max, std::string_view name) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, name));
  switch (v.number_kind()) {
    case NumberKind::Unsigned:
      // Comparing as unsigned comes before the cast: with max 127, 200 is refused here, and
      // anything that passes fits std::int64_t.
      if (v.as_unsigned() > static_cast<std::uint64_t>(max)) {
        return std::unexpected(invalid_value(v, name));
      }
      return static_cast<std::int64_t>(v.as_unsigned());
    case NumberKind::Signed:
      if (v.as_signed() < min || v.as_signed() > max) {
        return std::unexpected(invalid_value(v, name));
      }
      return v.as_signed();
    default:
      return std::unexpected(invalid_type(v, name));
  }
}

}  // namespace detail

// The result refers to the array inside v, so v must outlive it and stay unmodified while it is
// used.
std::expected<std::reference_wrapper<const Array>, JsonError> read_array(const Value& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  return std::cref(v.as_array());
}

std::expected<std::reference_wrapper<const Array>, JsonError> read_fixed_array(const Value& v,
                                                                               std::size_t length) {
  const std::string expected = fmt::format("an array of length {}", length);
  if (!v.is_array()) return std::unexpected(invalid_type(v, expected));
  const Array& a = v.as_array();
  // An array that is too long is reported at its first surplus element, one that is too short at
  // its end, where the next element would have stood.
  if (a.size() > length) return std::unexpected(trailing_characters(a[length].position()));
  if (a.size() < length)
    return std::unexpected(invalid_length(a.size(), expected, v.end_position()));
  return std::cref(a);
}

// Returns the position of the string in names, so the order of names must match the caller's
// numbering of its variants. The comparison is exact, including case.
std::expected<std::size_t, JsonError> read_variant(const Value& v,
                                                   std::span<const std::string_view> names) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "variant identifier"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == v.as_string()) return i;
  }
  return std::unexpected(custom_error(
      v, fmt::format("unknown variant `{}`, expected {}", v.as_string(), expected_list(names))));
}

// Accepts a variant without data in two spellings, "A" and {"A": null}. Any other payload is an
// error placed at that payload.
std::expected<std::size_t, JsonError> read_unit_variant(const Value& v,
                                                        std::span<const std::string_view> names) {
  auto variant = read_tagged_variant(v, names);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->payload != nullptr && !variant->payload->is_null())
    return std::unexpected(invalid_type(*variant->payload, "unit variant"));
  return variant->index;
}

// A plain string gives the index with a null payload pointer; an object must have exactly one
// member, whose key names the variant and whose value is the payload. That pointer leads into v
// and lives no longer than it does.
std::expected<TaggedVariant, JsonError> read_tagged_variant(
    const Value& v, std::span<const std::string_view> names) {
  if (!v.is_object()) {
    auto index = read_variant(v, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return TaggedVariant{*index, nullptr};
  }
  const Object& o = v.as_object();
  if (o.size() != 1) return std::unexpected(custom_error(v, "expected map with a single key"));
  // read_variant takes a Value, so the key is wrapped in a temporary one. It is given the key's
  // position so that an unknown name is reported at the key and not at the object's start.
  Value key(o.front().key);
  key.set_positions(o.front().key_position, o.front().key_position);
  auto index = read_variant(key, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return TaggedVariant{*index, &o.front().value};
}

bool is_valid_utf8(std::string_view text) noexcept {
  return detail::is_valid_utf8(text);
}

// ---------------------------------------------------------------------------

std::string expected_list(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0:
      return "there are no fields";
    case 1:
      return fmt::format("`{}`", names[0]);
    case 2:
      return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
      std::string s = "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s += ", ";
        s += fmt::format("`{}`", names[i]);
      }
      return s;
    }
  }
}

JsonError missing_field(std::string_view field, Position at) {
  return JsonError{fmt::format("missing field `{}`", field), at.line, at.column};
}

JsonError duplicate_field(std::string_view field, Position at) {
  return JsonError{fmt::format("duplicate field `{}`", field), at.line, at.column};
}

JsonError unknown_field(std::string_view field, std::span<const std::string_view> fields,
                        Position at) {
  return JsonError{fmt::format("unknown field `{}`, expected {}", field, expected_list(fields)),
                   at.line, at.column};
}

JsonError invalid_length(std::size_t found, std::string_view expected, Position at) {
  return JsonError{fmt::format("invalid length {}, expected {}", found, expected), at.line,
                   at.column};
}

JsonError trailing_characters(Position at) {
  return JsonError{"trailing characters", at.line, at.column};
}

// Matches a value to the fields of shape without converting anything. Slot j belongs to
// shape.fields[j] and points at the matching value inside v, or is null if the field is absent.
// Missing fields are no error for an object here; required() reports them later. The reader must
// not outlive v.
std::expected<RecordReader, JsonError> RecordReader::open(const Value& v,
                                                          const RecordShape& shape) {
  RecordReader r(v, shape);
  const std::size_t count = shape.fields.size();
  r.slots_.assign(count, nullptr);
  if (v.is_object()) {
    for (const Member& m : v.as_object()) {
      std::size_t j = 0;
      while (j < count && shape.fields[j] != m.key) ++j;
      const Position p = m.key_position;
      if (j == count) {
        if (shape.unknown == UnknownFields::Refuse)
          return std::unexpected(unknown_field(m.key, shape.fields, p));
        // Unknown members are skipped where the shape allows them, and repeats among them go
        // unnoticed.
        continue;
      }
      // A filled slot means the key was seen before. This holds for a null value too, since the
      // slot stores its address: {"a": null, "a": 1} is a duplicate.
      if (r.slots_[j] != nullptr) return std::unexpected(duplicate_field(m.key, p));
      r.slots_[j] = &m.value;
    }
    return r;
  }
  if (v.is_array() && shape.positional) {
    const Array& a = v.as_array();
    if (a.size() > count) return std::unexpected(trailing_characters(a[count].position()));
    // The minimum is capped at the field count. With 4 fields and a minimum of 2, arrays of 2 to 4
    // elements pass, and the slots of omitted trailing fields stay null.
    const std::size_t minimum = std::min(shape.positional_minimum, count);
    if (a.size() < minimum) {
      return std::unexpected(
          invalid_length(a.size(), fmt::format("struct {} with {} elements", shape.name, count),
                         v.end_position()));
    }
    for (std::size_t j = 0; j < a.size(); ++j) r.slots_[j] = &a[j];
    return r;
  }
  return std::unexpected(invalid_type(v, fmt::format("struct {}", shape.name)));
}

// Gives nullptr for a field absent from the input and also for a name that is not in the shape, so
// a misspelled name looks like a missing field.
const Value* RecordReader::find(std::string_view field) const {
  for (std::size_t j = 0; j < shape_.fields.size(); ++j) {
    if (shape_.fields[j] == field) return slots_[j];
  }
  return nullptr;
}

std::expected<std::reference_wrapper<const Value>, JsonError> RecordReader::required(
    std::string_view field) const {
  const Value* v = find(field);
  // The error points at the end of the record, the place by which the field should have appeared.
  // A field that is present but null counts as found.
  if (v == nullptr) return std::unexpected(missing_field(field, value_->end_position()));
  return std::cref(*v);
}

}  // namespace base::json
