// JSON writer: compact or two-space-indented text with the suite's fixed number
// layout, into a string or a SHA-256 digest.

#include <charconv>
#include <cmath>
#include <cstring>
#include <span>

#include "base/json.h"
#include "base/sha256.h"
#include "json_utf8.h"

namespace base::json {
namespace {

// Lays out the shortest round-trip digits of `v` (from std::to_chars) the way
// every writer of the suite prints floats: plain decimals for magnitudes from
// 10^-lower up to 10^upper (1e-5..1e16 at 64 bits, 1e-6..1e13 at 32), scientific
// otherwise, with ".0" on whole numbers and
// exponents without padding or plus sign ("1e-7", "1e16", "1.5e300").
template <class F>
void append_float(std::string& out, F v, int lower = sizeof(F) == 4 ? 6 : 5) {
  constexpr int threshold = sizeof(F) == 4 ? 13 : 16;
  // JSON has no spelling for NaN or the infinities, so they are written as null. The test comes
  // before the sign is handled, so negative infinity has no "-" either.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  // The scientific form gives the digits and the exponent separately, whatever the magnitude, so a
  // single parse serves all the layouts below.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // "-1.234e+05"
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars accepts a minus sign but not a plus sign, so "+05" has to lose its sign first.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int n = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= |v| < 10^kk
  const int k = kk - n;         // v = digits x 10^k
  // A whole number: 1500 has digits "15", kk = 4 and k = 2, giving "1500.0". Zero has digit "0",
  // kk = 1 and k = 0, giving "0.0".
  if (k >= 0 && kk <= threshold) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= threshold) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -lower && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    char eb[16];
    auto er = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, er.ptr);
  }
}

void append_integer(std::string& out, auto v) {
  // The longest 64-bit integer takes 20 characters, sign included. to_chars writes no terminator,
  // so the end comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Takes unsigned char because bytes from 0x80 up would be negative in a signed char and slip past
// the upper bound.
bool plain_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Returns false only before anything is appended, so the caller can write a replacement in the
// same place.
bool append_string(std::string& out, std::string_view s) {
  // Keys and most texts are plain ASCII: those are copied whole.
  std::size_t run = 0;
  while (run < s.size() && plain_ascii(static_cast<unsigned char>(s[run]))) ++run;
  if (run == s.size()) {
    out += '"';
    out.append(s);
    out += '"';
    return true;
  }
  // Needed only past the fast path, since pure ASCII is valid UTF-8. After it the loop can copy
  // bytes from 0x80 up one by one without looking at sequences.
  if (!detail::is_valid_utf8(s)) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  out.append(s.substr(0, run));
  for (char ch : s.substr(run)) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return true;
}

}  // namespace

Writer::Writer(std::string& out, const WriteOptions& options)
    : out_(&out), pretty_(options.pretty) {}

// In digest mode out_ points at the writer's own buffer, so the output code is the same for both
// targets. The digest must outlive the writer, because the destructor may still feed it.
Writer::Writer(Sha256& digest) : out_(&own_), digest_(&digest) {
  own_.reserve(kFlushBytes + 256);
}

Writer::~Writer() {
  flush();
}

// Does nothing when writing to a string. Clearing own_ prevents bytes from being hashed twice when
// finish() and then the destructor call this.
void Writer::flush() {
  if (digest_ != nullptr && !own_.empty()) {
    digest_->update(std::as_bytes(std::span(own_.data(), own_.size())));
    own_.clear();
  }
}

// Called after each value and closing bracket, which bounds the buffer by about one threshold plus
// the latest output. Opening brackets and keys wait for the next such call.
void Writer::spill() {
  if (digest_ != nullptr && own_.size() >= kFlushBytes) flush();
}

// The indent follows the number of open containers, so callers must push or pop open_ before
// calling.
void Writer::newline() {
  *out_ += '\n';
  out_->append(open_.size() * 2, ' ');
}

// Writes the separator a value needs and marks its container as filled. In an array the first
// element gets no comma and later ones do; after a key nothing is written, because key() has
// already placed comma and indent.
void Writer::before_value() {
  if (open_.empty()) return;
  Open& top = open_.back();
  if (top == Open::AfterKey) {
    top = Open::Filled;
    return;
  }
  if (top == Open::Filled) *out_ += ',';
  top = Open::Filled;
  if (pretty_) newline();
}

void Writer::null() {
  before_value();
  *out_ += "null";
  spill();
}

void Writer::boolean(bool b) {
  before_value();
  *out_ += b ? "true" : "false";
  spill();
}

void Writer::unsigned_integer(std::uint64_t v) {
  before_value();
  append_integer(*out_, v);
  spill();
}

void Writer::signed_integer(std::int64_t v) {
  before_value();
  append_integer(*out_, v);
  spill();
}

void Writer::f32(float v) {
  before_value();
  append_float(*out_, v);
  spill();
}

void Writer::f64(double v) {
  before_value();
  append_float(*out_, v);
  spill();
}

void Writer::string(std::string_view s) {
  before_value();
  if (!append_string(*out_, s)) {
    // The empty string keeps the output well formed while writing goes on; finish() reports the
    // failure. failure_ stays empty, which selects the UTF-8 message there.
    failed_ = true;
    *out_ += "\"\"";
  }
  spill();
}

void Writer::begin_array() {
  before_value();
  *out_ += '[';
  // Pushed after before_value(), which must update the parent and not the new container.
  open_.push_back(Open::Empty);
}

void Writer::begin_object() {
  before_value();
  *out_ += '{';
  open_.push_back(Open::Empty);
}

// Needs an open container, and the end call must match its begin call. The entry is popped before
// newline() so that the bracket lines up with the parent's items. An empty container stays on one
// line, as "[]" or "{}".
void Writer::close(char bracket) {
  const bool filled = open_.back() != Open::Empty;
  open_.pop_back();
  if (pretty_ && filled) newline();
  *out_ += bracket;
  spill();
}

void Writer::end_array() {
  close(']');
}

void Writer::end_object() {
  close('}');
}

// Needs an open object. It does the separating work for the whole member, and AfterKey then tells
// before_value() to add nothing before the member's value.
void Writer::key(std::string_view k) {
  Open& top = open_.back();
  if (top == Open::Filled) *out_ += ',';
  if (pretty_) newline();
  if (!append_string(*out_, k)) {
    failed_ = true;
    *out_ += "\"\"";
  }
  *out_ += pretty_ ? ": " : ":";
  top = Open::AfterKey;
}

// Walks the tree through the same calls a direct user makes, so separators, indent and flushing
// need no handling here.
void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      null();
      return;
    case Kind::Bool:
      boolean(v.as_bool());
      return;
    case Kind::Number:
      switch (v.number_kind()) {
        case NumberKind::Unsigned:
          unsigned_integer(v.as_unsigned());
          return;
        case NumberKind::Signed:
          signed_integer(v.as_signed());
          return;
        case NumberKind::Float64:
          f64(v.as_double());
          return;
        case NumberKind::Float32:
          // Narrowed back to float so that the shortest digits are those of the float: 0.1f prints
          // as 0.1, where its double value would print as 0.10000000149011612.
          f32(static_cast<float>(v.as_double()));
          return;
      }
      return;
    case Kind::String:
      string(v.as_string());
      return;
    case Kind::Array:
      begin_array();
      for (const Value& item : v.as_array()) value(item);
      end_array();
      return;
    case Kind::Object:
      begin_object();
      for (const Member& m : v.as_object()) {
        key(m.key);
        value(m.value);
      }
      end_object();
      return;
  }
}

// The first failure wins. After an invalid string, a later message is dropped and finish() reports
// the UTF-8 error.
void Writer::fail(std::string message) {
  if (failed_) return;
  failed_ = true;
  failure_ = std::move(message);
}

// Failures gather during writing and come out only here. There is no source text, so line and
// column are 0.
std::expected<void, JsonError> Writer::finish() {
  flush();
  if (failed_)
    return std::unexpected(
        JsonError{failure_.empty() ? std::string("string is not valid UTF-8") : failure_, 0, 0});
  return {};
}

std::expected<void, JsonError> write_to(std::string& out, const Value& value,
                                        const WriteOptions& options) {
  // Output is appended to what out already holds. On failure the string is cut back to this
  // length, so the caller never sees half a document.
  const std::size_t start = out.size();
  Writer w(out, options);
  w.value(value);
  auto done = w.finish();
  if (!done) out.resize(start);
  return done;
}

std::expected<std::string, JsonError> write(const Value& value, const WriteOptions& options) {
  std::string out;
  out.reserve(128);
  auto r = write_to(out, value, options);
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::string format_float(double v) {
  std::string s;
  append_float(s, v);
  return s;
}

// A larger exponent keeps smaller values plain: with 7, 1e-7 prints as 0.0000001 instead of 1e-7.
std::string format_float(double v, int plain_from_exponent) {
  std::string s;
  append_float(s, v, plain_from_exponent);
  return s;
}

// The float type selects the narrower upper limit as well: 1e13f prints as 1e13, while the double
// prints as 10000000000000.0.
std::string format_float(float v) {
  std::string s;
  append_float(s, v);
  return s;
}

}  // namespace base::json
