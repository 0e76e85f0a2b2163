// Strict pull reader with line and column in every error, and the document
// model built on it.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>

#include "base/json.h"
#include "json_utf8.h"

namespace base::json {

// The tokenizer keeps its open containers on an explicit stack, so that the
// nesting limit, not the thread's stack, bounds how deep a document may go.
struct PullReader::Impl {
  // Only the innermost container has a state. When it closes, value_done() works out the parent's
  // state from objects_, and a parent that has just received a child is always past its first
  // item.
  enum class State : std::uint8_t {
    Start,        // the top-level value comes next
    ArrayFirst,   // just after "[": an element or "]"
    ArrayNext,    // after an element: "," or "]"
    ObjectFirst,  // just after "{": a key or "}"
    ObjectNext,   // after a member: "," or "}"
    AfterKey,     // after a key: ":" and the member's value
    AfterTop,     // the top-level value is complete
    Done,
  };

  // A view, not a copy: the text has to outlive the reader.
  std::string_view s_;
  std::size_t max_depth_;
  std::size_t i_ = 0;
  // Lines count from 1. line_start_ is the offset of the current line's first byte, so a column is
  // a subtraction and needs no counter of its own.
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  State state_ = State::Start;
  std::vector<bool> objects_;  // open containers, true for an object
  bool failed_ = false;
  JsonError error_;
  // Where the latest token starts. It is set before the token is consumed, while error_ takes its
  // place from i_ at the moment of failure.
  Position position_{};
  // This slot and the ones below hold the latest scalar of their own type. They are not reset
  // between tokens, so each means something only right after its matching token.
  bool bool_ = false;
  std::uint64_t unsigned_ = 0;
  std::int64_t signed_ = 0;
  double float_ = 0.0;
  // Shared by keys and string values: the next one of either kind overwrites it.
  std::string text_;

  Impl(std::string_view text, const ParseOptions& options)
      : s_(text), max_depth_(options.max_depth) {}

  // Failure is final. Once step() fails, each later call returns the same error without touching
  // the input, so a caller cannot resume in the middle of a broken token.
  std::expected<Token, JsonError> next() {
    if (failed_) return std::unexpected(error_);
    auto t = step();
    if (!t) {
      failed_ = true;
      return std::unexpected(error_);
    }
    return *t;
  }

  // nullopt on failure (error_ holds it).
  std::optional<Token> step() {
    // White space is skipped here for all states. The branches that consume a "," or ":" skip
    // again themselves, because they go on to read another token in the same call.
    skip_ws();
    switch (state_) {
      case State::Start:
        return value();
      case State::ArrayFirst:
        if (!at_end() && peek() == ']') return close(Token::EndArray);
        if (at_end()) return failed("EOF while parsing a list");
        return value();
      case State::ArrayNext:
        if (at_end()) return failed("EOF while parsing a list");
        if (peek() == ']') return close(Token::EndArray);
        if (peek() != ',') return failed("expected `,` or `]`");
        ++i_;
        skip_ws();
        if (at_end()) return failed("EOF while parsing a list");
        // Checked here because value() would report the bracket only as "expected value".
        // ArrayFirst accepts "]" since no comma has been read there, so "[]" passes and "[1,]"
        // fails.
        if (peek() == ']') return failed("trailing comma");
        return value();
      case State::ObjectFirst:
        if (!at_end() && peek() == '}') return close(Token::EndObject);
        return key();
      case State::ObjectNext:
        if (at_end()) return failed("EOF while parsing an object");
        if (peek() == '}') return close(Token::EndObject);
        if (peek() != ',') return failed("expected `,` or `}`");
        ++i_;
        skip_ws();
        if (!at_end() && peek() == '}') return failed("trailing comma");
        return key();
      case State::AfterKey:
        if (at_end()) return failed("EOF while parsing an object");
        if (peek() != ':') return failed("expected `:`");
        ++i_;
        skip_ws();
        return value();
      case State::AfterTop:
        if (!at_end()) return failed("trailing characters");
        // End is reported once the rest of the text proves to be white space. Further calls stay
        // in Done and return End again.
        state_ = State::Done;
        position_ = here();
        return Token::End;
      case State::Done:
        position_ = here();
        return Token::End;
    }
    return Token::End;
  }

  // Columns are counted in bytes from 1, not in characters: after a two-byte letter the column has
  // grown by two. A column too large for 32 bits is held at the maximum instead of wrapping.
  Position here() const {
    const std::size_t col = i_ - line_start_ + 1;
    return {line_, col > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(col)};
  }

  // Records the error at the current i_, so callers must leave i_ on the byte to blame before
  // calling. Returning false lets the bool helpers fail in one statement; failed() does the same
  // for those returning a token.
  bool fail(std::string message) {
    const Position p = here();
    error_ = JsonError{std::move(message), p.line, p.column};
    return false;
  }
  std::optional<Token> failed(std::string message) {
    fail(std::move(message));
    return std::nullopt;
  }

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  void skip_ws() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // Lines need counting only here, because string() refuses a raw newline and no other token
      // can contain one. A "\r\n" pair counts once, through its "\n".
      if (c == '\n') {
        ++i_;
        ++line_;
        line_start_ = i_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else {
        break;
      }
    }
  }

  // The state after a complete value (scalar or closed container).
  void value_done() {
    if (objects_.empty()) {
      state_ = State::AfterTop;
    } else {
      state_ = objects_.back() ? State::ObjectNext : State::ArrayNext;
    }
  }

  // Called only with i_ on the closing bracket. The state has already tied that bracket to the
  // kind of the open container, so no further match is needed.
  std::optional<Token> close(Token token) {
    position_ = here();
    ++i_;
    objects_.pop_back();
    value_done();
    return token;
  }

  std::optional<Token> open(bool object) {
    // Tested before the bracket is consumed, so the error points at it. With a limit of 2, "[[" is
    // accepted and a third "[" fails; with 0 no container is accepted at all.
    if (objects_.size() + 1 > max_depth_) return failed("recursion limit exceeded");
    ++i_;
    objects_.push_back(object);
    state_ = object ? State::ObjectFirst : State::ArrayFirst;
    return object ? Token::BeginObject : Token::BeginArray;
  }

  // ObjectFirst and ObjectNext both end here, which is why the end-of-text message speaks of an
  // object. The decoded key goes to text_, and the caller has to take it before the next key or
  // string is read.
  std::optional<Token> key() {
    if (at_end()) return failed("EOF while parsing an object");
    if (peek() != '"') return failed("key must be a string");
    position_ = here();
    text_.clear();
    if (!string(text_)) return std::nullopt;
    state_ = State::AfterKey;
    return Token::Key;
  }

  std::optional<Token> value() {
    if (at_end()) return failed("EOF while parsing a value");
    // Recorded before anything is consumed, so that a string's position is its opening quote and a
    // number's its sign or first digit.
    position_ = here();
    Token token;
    switch (peek()) {
      case '{':
        // Containers return directly and skip value_done() below: their value is complete only at
        // the closing bracket, where close() calls it.
        return open(true);
      case '[':
        return open(false);
      case '"':
        text_.clear();
        if (!string(text_)) return std::nullopt;
        token = Token::String;
        break;
      case 't':
        if (!literal("true")) return std::nullopt;
        bool_ = true;
        token = Token::Bool;
        break;
      case 'f':
        if (!literal("false")) return std::nullopt;
        bool_ = false;
        token = Token::Bool;
        break;
      case 'n':
        if (!literal("null")) return std::nullopt;
        token = Token::Null;
        break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          auto t = number();
          if (!t) return std::nullopt;
          token = *t;
          break;
        }
        return failed("expected value");
    }
    // Scalars only. A literal or number has no end mark, so in "truex" the word is accepted here
    // and the next call rejects the "x" as trailing characters.
    value_done();
    return token;
  }

  // Advances byte by byte so that the error lands on the first mismatch: "nul" ends in the EOF
  // message, and "nulx" fails at column 4.
  bool literal(std::string_view word) {
    for (char c : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != c) return fail("expected ident");
      ++i_;
    }
    return true;
  }

  // Reads exactly four digits of either case into one UTF-16 code unit. On failure i_ stays on the
  // byte that is not a digit.
  bool hex4(char32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return fail("invalid escape");
      }
      cp = cp * 16 + static_cast<char32_t>(d);
      ++i_;
    }
    return true;
  }

  // Decodes into out, which the caller has cleared, and leaves i_ after the closing quote. On
  // failure out may hold part of the string, which does no harm because next() then returns no
  // token.
  bool string(std::string& out) {
    ++i_;  // opening quote
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++i_;
        return true;
      }
      // Control characters are legal in a string only as escapes. This test also covers a raw tab
      // or newline.
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++i_;
        if (at_end()) return fail("EOF while parsing a string");
        const char e = peek();
        ++i_;
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            char32_t cp;
            if (!hex4(cp)) return false;
            // A trailing surrogate is legal only as the second half of a pair, which the branch
            // below consumes itself. One that arrives here therefore has no leading half.
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
                return fail("lone leading surrogate in hex escape");
              }
              i_ += 2;
              char32_t low;
              if (!hex4(low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            detail::append_utf8(out, cp);
            break;
          }
          default:
            // The escape letter was already consumed; stepping back makes the column point at it.
            --i_;
            return fail("invalid escape");
        }
        continue;
      }
      // Unescaped text is copied one whole UTF-8 sequence at a time. A length of 0 marks an
      // invalid sequence, so the decoded string is valid UTF-8 and the error names the sequence's
      // first byte.
      const std::size_t n = detail::utf8_sequence_length(s_, i_);
      if (n == 0) return fail("invalid unicode code point");
      out.append(s_.substr(i_, n));
      i_ += n;
    }
  }

  bool digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  // Scans the JSON grammar by hand first, because from_chars is laxer: it would accept "01" or
  // "1.". Only the checked range is converted. The spelling picks the token: 5 is Unsigned, -5 is
  // Signed, and 5.0 and 5e0 are Float.
  std::optional<Token> number() {
    const std::size_t start = i_;
    const bool negative = peek() == '-';
    if (negative) ++i_;
    if (at_end()) return failed("EOF while parsing a value");
    if (peek() == '0') {
      ++i_;
      // A leading zero must stand alone, so "01" fails at its second digit while "0", "0.5" and
      // "0e1" go on.
      if (digit()) return failed("invalid number");
    } else if (digit()) {
      while (digit()) ++i_;
    } else {
      return failed("invalid number");
    }
    bool integer = true;
    if (!at_end() && peek() == '.') {
      integer = false;
      ++i_;
      if (!digit())
        return at_end() ? failed("EOF while parsing a value") : failed("invalid number");
      while (digit()) ++i_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (!digit())
        return at_end() ? failed("EOF while parsing a value") : failed("invalid number");
      while (digit()) ++i_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + i_;
    if (integer) {
      if (negative) {
        std::int64_t v;
        auto r = std::from_chars(first, last, v);
        // from_chars takes the minus sign itself, so the lowest 64-bit value parses without a
        // separate negation. A value out of range leaves this branch and falls to the float
        // conversion: -9223372036854775809 becomes a Float.
        if (r.ec == std::errc() && r.ptr == last) {
          if (negative) {
            signed_ = v;
            return Token::Signed;
          }
          unsigned_ = static_cast<std::uint64_t>(v);
          return Token::Unsigned;
        }
      } else {
        std::uint64_t v;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          if (negative) {
            signed_ = v;
            return Token::Signed;
          }
          unsigned_ = static_cast<std::uint64_t>(v);
          return Token::Unsigned;
        }
      }
      // Integers beyond 64 bits are read as floats.
    }
    double d = 0.0;
    auto r = std::from_chars(first, last, d);
    // from_chars reports overflow and underflow with the same code and leaves d unchanged, so the
    // text has to be examined to tell them apart.
    if (r.ec == std::errc::result_out_of_range) {
      // Either beyond the double range or below its smallest subnormal. The two
      // are far apart, so the decimal magnitude tells them apart.
      if (decimal_magnitude(std::string_view(first, last)) > 0) {
        // The whole number is at fault, so the error goes back to its first byte.
        i_ = start;
        return failed("number out of range");
      }
      // Too small to represent is not an error: 1e-400 reads as 0.0 and -1e-400 as -0.0, keeping
      // the sign.
      d = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
      i_ = start;
      return failed("invalid number");
    }
    float_ = d;
    return Token::Float;
  }

  // Roughly log10 of a syntactically valid number's magnitude (only its sign matters
  // for the extremes it is used on).
  static long long decimal_magnitude(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    long long pos = 0;   // digits before the point, after leading zeros
    long long lead = 0;  // zeros after the point before the first non-zero digit
    bool seen_nonzero = false, after_point = false;
    std::size_t k = 0;
    for (; k < t.size() && t[k] != 'e' && t[k] != 'E'; ++k) {
      const char c = t[k];
      if (c == '.') {
        after_point = true;
      } else if (!after_point) {
        // A zero counts only after a non-zero digit: the "0" of "0.5" adds nothing, while "100"
        // counts three.
        if (c != '0' || seen_nonzero) {
          seen_nonzero = true;
          ++pos;
        }
      } else if (!seen_nonzero) {
        if (c == '0') {
          ++lead;
        } else {
          seen_nonzero = true;
        }
      }
    }
    long long exp = 0;
    if (k < t.size()) {
      std::string_view e = t.substr(k + 1);
      bool neg = false;
      if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
        neg = e.front() == '-';
        e.remove_prefix(1);
      }
      for (char c : e) {
        exp = exp * 10 + (c - '0');
        // Stopping here keeps exp from overflowing, however many exponent digits the text has.
        if (exp > 1'000'000'000) break;  // far enough either way
      }
      if (neg) exp = -exp;
    }
    return (pos > 0 ? pos : -lead) + exp;
  }
};

PullReader::PullReader(std::string_view text, const ParseOptions& options)
    : impl_(std::make_unique<Impl>(text, options)) {}
// The destructor and the moves are defined in this file, where Impl is a complete type that
// unique_ptr can delete. After a move the source has no Impl, so it may only be assigned to or
// destroyed.
PullReader::~PullReader() = default;
PullReader::PullReader(PullReader&&) noexcept = default;
PullReader& PullReader::operator=(PullReader&&) noexcept = default;

std::expected<Token, JsonError> PullReader::next() {
  return impl_->next();
}
// The start of the latest token, or the end of the text after End. After a failure use the line
// and column of the error instead, since this value may still belong to an earlier token.
Position PullReader::position() const noexcept {
  return impl_->position_;
}
bool PullReader::boolean() const noexcept {
  return impl_->bool_;
}
std::uint64_t PullReader::unsigned_value() const noexcept {
  return impl_->unsigned_;
}
std::int64_t PullReader::signed_value() const noexcept {
  return impl_->signed_;
}
double PullReader::float_value() const noexcept {
  return impl_->float_;
}
// Refers to the reader's own buffer: copy it or call take_text() before asking for the next token.
const std::string& PullReader::text() const noexcept {
  return impl_->text_;
}
// Moves the buffer out and so spares a copy. Reading can continue, because text_ is cleared before
// each key or string.
std::string PullReader::take_text() noexcept {
  return std::move(impl_->text_);
}

namespace {

// The number of items of every array and object, in the order they open: the
// first reading of a document checks it whole and counts, so that the second
// gives each container a block of exactly its size. A document then costs its
// nodes (16 bytes a value, 32 a member), no growth slack and no copies.
std::expected<std::vector<std::uint32_t>, JsonError> count_items(std::string_view text,
                                                                 const ParseOptions& options) {
  std::vector<std::uint32_t> counts;
  // Every container opens with a bracket; those inside strings make it a bound.
  counts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '[') +
                                          std::count(text.begin(), text.end(), '{')));
  struct Open {
    std::size_t index;
    bool object;
  };
  // Each entry names its slot in counts. Closing a container removes the entry but not the slot,
  // so counts keeps the opening order.
  std::vector<Open> open;
  PullReader reader(text, options);
  // Adds one item to the innermost open container; a top-level value has none and is not counted.
  // The limit test comes before the increment because a wrapped count would reserve far too
  // little.
  const auto count_one = [&]() -> std::expected<void, JsonError> {
    if (open.empty()) return {};
    std::uint32_t& n = counts[open.back().index];
    if (n == UINT32_MAX) {
      const Position at = reader.position();
      return std::unexpected(
          JsonError{"too many items in one array or object", at.line, at.column});
    }
    ++n;
    return {};
  };
  for (;;) {
    auto token = reader.next();
    if (!token) return std::unexpected(std::move(token.error()));
    switch (*token) {
      case Token::End:
        return counts;
      case Token::BeginArray:
      case Token::BeginObject:
        // The parent is counted before the new container is pushed, as open.back() would otherwise
        // be the container itself. Objects are left out because their Key token already counted
        // the member: {"a":[1,2],"b":3} gives 2, 2.
        if (!open.empty() && !open.back().object) {
          if (auto r = count_one(); !r) return std::unexpected(std::move(r.error()));
        }
        open.push_back({counts.size(), *token == Token::BeginObject});
        counts.push_back(0);
        break;
      case Token::Key:
        if (auto r = count_one(); !r) return std::unexpected(std::move(r.error()));
        break;
      case Token::EndArray:
      case Token::EndObject:
        open.pop_back();
        break;
      default:
        if (!open.empty() && !open.back().object) {
          if (auto r = count_one(); !r) return std::unexpected(std::move(r.error()));
        }
        break;
    }
  }
}

}  // namespace

std::expected<Value, JsonError> parse(std::string_view text, const ParseOptions& options) {
  // Syntax errors surface in this first pass, before any Value is built.
  auto counts = count_items(text, options);
  if (!counts) return std::unexpected(std::move(counts.error()));
  // The document is built from the token stream on an explicit stack, like the
  // tokenizer itself: no depth of input reaches the thread's stack. Containers
  // are reserved at their exact size, so the places handed out stay put.
  PullReader reader(text, options);
  // Points into the tree under construction. A pointer stays good only while its parent's storage
  // does not move, which is why each container is reserved before it receives children.
  std::vector<Value*> open;
  std::size_t next_count = 0;
  Value top;
  // Moves a value to its place and returns its address there. An array gains an element; in an
  // object the Key token has already added a member, whose empty value is filled now.
  const auto place = [&](Value v) -> Value* {
    if (open.empty()) {
      top = std::move(v);
      return &top;
    }
    Value& parent = *open.back();
    if (parent.is_array()) return &parent.as_array().emplace_back(std::move(v));
    Value& slot = parent.as_object().back().value;
    slot = std::move(v);
    return &slot;
  };
  for (;;) {
    auto token = reader.next();
    if (!token) return std::unexpected(std::move(token.error()));
    const Position at = reader.position();
    Value v;
    switch (*token) {
      case Token::End:
        return top;
      case Token::BeginArray:
      case Token::BeginObject: {
        Value container = *token == Token::BeginArray ? Value::array() : Value::object();
        // Both passes read the same text with the same options, so containers open in the same
        // order and the next count belongs to this one.
        const std::uint32_t n = (*counts)[next_count++];
        if (container.is_array()) {
          container.as_array().reserve(n);
        } else {
          container.as_object().reserve(n);
        }
        // The end position is unknown until the closing bracket, which fills it in while keeping
        // this start.
        container.set_positions(at, {});
        open.push_back(place(std::move(container)));
        continue;
      }
      case Token::Key:
        // Keys are not compared, so a repeated key adds another member in document order. The
        // count was taken per key as well, so it includes repeats.
        open.back()->as_object().emplace_back(Member{String(reader.text()), Value(), at});
        continue;
      case Token::EndArray:
      case Token::EndObject: {
        Value& done = *open.back();
        done.set_positions(done.position(), at);
        open.pop_back();
        continue;
      }
      // v is left as constructed; a default Value serves as null.
      case Token::Null:
        break;
      case Token::Bool:
        v = Value(reader.boolean());
        break;
      case Token::Unsigned:
        v = Value(reader.unsigned_value());
        break;
      case Token::Signed:
        v = Value(reader.signed_value());
        break;
      case Token::Float:
        v = Value(reader.float_value());
        break;
      case Token::String:
        v = Value(String(reader.text()));
        break;
    }
    // Scalars get their starting position for both ends.
    v.set_positions(at, at);
    place(std::move(v));
  }
}

}  // namespace base::json
