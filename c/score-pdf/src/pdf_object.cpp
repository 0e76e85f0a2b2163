/*
 * Builds PDF objects in memory and turns them into the bytes of a PDF file. Factories tag a
 * PdfObject with a kind, and write_object walks the value recursively to write its syntax.
 * PdfObjects numbers its objects from 1; a number from reserve must be filled through set before
 * write_objects runs, or writing fails. Writing notes where each object starts, and
 * append_xref_stream or append_xref_table closes the file with those offsets. PdfFileWriter takes
 * the same path one object at a time, handing the bytes to a sink instead of keeping the objects.
 */
#include "score_pdf/pdf_object.h"

#include <libdeflate.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <span>

namespace score_pdf {
namespace {

// The PDF streams' deflate level.
constexpr int kDeflateLevel = 9;

// Values written with a space between them and what precedes them.
bool is_spaced(PdfObject::Kind k) {
  // The other kinds open with a delimiter of their own (/, <, ( or [), so a reader can tell where
  // the value before them ends. A number or reference has none: without the space, 9 and 11 in an
  // array would read as 911.
  return k == PdfObject::Kind::Integer || k == PdfObject::Kind::Real ||
         k == PdfObject::Kind::Reference;
}

// A name may hold any bytes. Those that would end the name or start other syntax, and those
// outside printable ASCII, become # and two hex digits; # itself is escaped too, so that it can't
// be mistaken for such a code.
void write_name(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '/';
  // The byte must be unsigned: a signed char above 127 would fail the range test but then give a
  // negative index into kHex.
  for (unsigned char c : name) {
    const bool regular = c > 0x20 && c < 0x7F && c != '#' && c != '/' && c != '%' && c != '(' &&
                         c != ')' && c != '<' && c != '>' && c != '[' && c != ']' && c != '{' &&
                         c != '}';
    if (regular) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

void write_literal(std::string& out, std::string_view bytes) {
  // A parenthesis is escaped unless it has a partner in the string.
  std::vector<bool> escape(bytes.size(), false);
  // Positions of the opening parentheses still waiting for a partner. In "a)(b" the counts match
  // but the order does not: the ) finds the stack empty, the ( is left on it at the end, and both
  // are escaped.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '(') {
      open.push_back(i);
    } else if (bytes[i] == ')') {
      if (open.empty())
        escape[i] = true;
      else
        open.pop_back();
    }
  }
  for (std::size_t i : open) escape[i] = true;
  out += '(';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // A raw carriage return has to be escaped because PDF readers take an unescaped line end in a
    // string as a line feed.
    if (c == '\\')
      out += "\\\\";
    else if (c == '\r')
      out += "\\r";
    else if (escape[i])
      (out += '\\') += c;
    else
      out += c;
  }
  out += ')';
}

// Appends the lowest `bytes` bytes of v, highest first: 0x0102 in four bytes gives 00 00 01 02.
// Higher bits are dropped silently, so the caller checks the range first.
void put_be(std::string& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

PdfObject PdfObject::integer(std::int64_t v) {
  PdfObject o;
  o.kind_ = Kind::Integer;
  o.integer_ = v;
  return o;
}
PdfObject PdfObject::real(float v) {
  PdfObject o;
  o.kind_ = Kind::Real;
  o.real_ = v;
  return o;
}
PdfObject PdfObject::name(std::string_view n) {
  PdfObject o;
  o.kind_ = Kind::Name;
  o.text_ = n;
  return o;
}
// The bytes stay raw in text_; write_object makes the two digits per byte.
PdfObject PdfObject::hex_string(std::vector<std::uint8_t> bytes) {
  PdfObject o;
  o.kind_ = Kind::HexString;
  o.text_.assign(bytes.begin(), bytes.end());
  return o;
}
PdfObject PdfObject::literal_string(std::string_view bytes) {
  PdfObject o;
  o.kind_ = Kind::LiteralString;
  o.text_ = bytes;
  return o;
}
PdfObject PdfObject::reference(PdfRef r) {
  PdfObject o;
  o.kind_ = Kind::Reference;
  o.ref_ = r;
  return o;
}
PdfObject PdfObject::array(std::vector<PdfObject> items) {
  PdfObject o;
  o.kind_ = Kind::Array;
  o.items_ = std::move(items);
  return o;
}
PdfObject PdfObject::dictionary(Entries entries) {
  PdfObject o;
  o.kind_ = Kind::Dictionary;
  o.entries_ = std::move(entries);
  return o;
}
PdfObject PdfObject::stream(Entries entries, std::vector<std::uint8_t> content) {
  PdfObject o;
  o.kind_ = Kind::Stream;
  o.entries_ = std::move(entries);
  o.content_ = std::move(content);
  // Goes through set, so a Length among the caller's entries is replaced by the true size and
  // never written twice.
  o.set("Length", integer(static_cast<std::int64_t>(o.content_.size())));
  return o;
}

// Replaces a value in its place or appends a new key, so entries are written in the order in which
// their keys first came.
void PdfObject::set(std::string_view key, PdfObject value) {
  for (auto& [k, v] : entries_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::string(key), std::move(value));
}

const PdfObject* PdfObject::get(std::string_view key) const {
  for (const auto& [k, v] : entries_)
    if (k == key) return &v;
  return nullptr;
}

void PdfObject::compress() {
  // An existing Filter means the content is already encoded, so a second call changes nothing.
  if (kind_ != Kind::Stream || get("Filter")) return;
  // libdeflate writes the zlib format at level 9 in about 60 % of zlib's time on score
  // pages (streams of path operands), and a little smaller.
  const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> deflate(
      libdeflate_alloc_compressor(kDeflateLevel), &libdeflate_free_compressor);
  // Without a compressor the stream stays as it is, which is still valid PDF, only larger.
  if (!deflate) return;
  std::vector<std::uint8_t> packed(libdeflate_zlib_compress_bound(deflate.get(), content_.size()));
  const std::size_t size = libdeflate_zlib_compress(deflate.get(), content_.data(), content_.size(),
                                                    packed.data(), packed.size());
  // The entry /Filter/FlateDecode takes 19 bytes itself, so packing has to save more than that. Of
  // 400 raw bytes, a result of 380 is kept and one of 381 is not. A size of 0 is libdeflate's sign
  // of failure.
  if (size == 0 || size + 19 >= content_.size()) return;
  packed.resize(size);
  // The buffer was sized for the worst case, the raw length and more: a long
  // document keeps hundreds of streams, each holding only its compressed bytes.
  packed.shrink_to_fit();
  // Length and Filter must change together with the content: a reader finds the end of the data by
  // Length and unpacks it by Filter.
  content_ = std::move(packed);
  set("Length", integer(static_cast<std::int64_t>(content_.size())));
  set("Filter", name("FlateDecode"));
}

// PDF numbers have no exponent form, so each float is written out in plain decimal digits. Zero of
// either sign gives "0", as do infinities and NaN, which PDF cannot express.
std::string format_real(float v) {
  if (!std::isfinite(v) || v == 0) return "0";
  // The shortest round-trip digits come in scientific form; they are then spelled
  // out in positional form (fixed form would print every digit of a large value).
  char buf[64];
  // For 841.89f this writes 8.4189e+02: the digits are 84189, the exponent is 2 and point becomes
  // 3, which puts the point after the third digit.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is skipped by hand.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // value = 0.digits × 10^(exponent + 1)
  const int point = exponent + 1;
  std::string out = v < 0 ? "-" : "";
  // For 1e-7f the digit is 1 and point is -6: six zeros follow "0." and then the digit, giving
  // 0.0000001.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    // The other extreme, 1e20f, has one digit and point 21, so the next branch adds 20 zeros and
    // no decimal point.
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// Appends the object's syntax to out, calling itself for the values in arrays and dictionaries. A
// reference is written as its two numbers, and its target isn't followed, so objects that refer to
// each other cause no endless recursion.
void write_object(std::string& out, const PdfObject& o) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  switch (o.kind()) {
    case PdfObject::Kind::Integer:
      out += std::to_string(o.as_integer());
      break;
    case PdfObject::Kind::Real:
      out += format_real(o.as_real());
      break;
    case PdfObject::Kind::Name:
      write_name(out, o.text());
      break;
    case PdfObject::Kind::HexString:
      out += '<';
      for (unsigned char c : o.text()) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      out += '>';
      break;
    case PdfObject::Kind::LiteralString:
      write_literal(out, o.text());
      break;
    case PdfObject::Kind::Reference:
      out += std::to_string(o.as_reference().number);
      out += ' ';
      out += std::to_string(o.as_reference().generation);
      out += " R";
      break;
    case PdfObject::Kind::Array: {
      out += '[';
      bool first = true;
      for (const PdfObject& item : o.items()) {
        // The first item needs no space, as the bracket already sets it apart.
        if (!first && is_spaced(item.kind())) out += ' ';
        write_object(out, item);
        first = false;
      }
      out += ']';
      break;
    }
    case PdfObject::Kind::Dictionary:
    case PdfObject::Kind::Stream:
      out += "<<";
      for (const auto& [key, value] : o.entries()) {
        write_name(out, key);
        if (is_spaced(value.kind())) out += ' ';
        write_object(out, value);
      }
      out += ">>";
      if (o.kind() == PdfObject::Kind::Stream) {
        out += "stream\n";
        // The content goes out byte for byte, whatever it contains; the Length entry above tells a
        // reader where it stops.
        out.append(o.content().begin(), o.content().end());
        out += "\nendstream";
      }
      break;
  }
}

// Hands out a number before its object exists, so that objects can refer to each other in both
// directions. The false flag marks the slot as unfilled until set is called for it.
PdfRef PdfObjects::reserve() {
  objects_.emplace_back(false, PdfObject());
  return PdfRef{count(), 0};
}

PdfRef PdfObjects::add(PdfObject object) {
  objects_.emplace_back(true, std::move(object));
  return PdfRef{count(), 0};
}

// Fills a reserved slot or replaces an object already there. Number 0 and numbers not yet handed
// out are ignored without a sign to the caller.
void PdfObjects::set(PdfRef ref, PdfObject object) {
  if (ref.number == 0 || ref.number > count()) return;
  objects_[ref.number - 1] = {true, std::move(object)};
}

// Null for an unknown number and also for one that is reserved but not yet filled.
PdfObject* PdfObjects::at(PdfRef ref) {
  if (ref.number == 0 || ref.number > count() || !objects_[ref.number - 1].first) return nullptr;
  return &objects_[ref.number - 1].second;
}

void PdfObjects::set_trailer(std::string_view key, PdfObject value) {
  for (auto& [k, v] : trailer_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  trailer_.emplace_back(std::string(key), std::move(value));
}

void PdfObjects::compress_streams() {
  // Reserved slots are passed over, and compress itself ignores objects that are not streams.
  for (auto& [filled, object] : objects_)
    if (filled) object.compress();
}

namespace {

// The file's first two lines: the version, then a comment of bytes above 127 that
// marks the file as binary.
void write_header(std::string& out, std::string_view version) {
  out += "%PDF-";
  out += version;
  out += "\n%\xBB\xAD\xC0\xDE\n";
}

void write_indirect(std::string& out, std::uint32_t number, const PdfObject& object) {
  out += std::to_string(number);
  out += " 0 obj\n";
  if (is_spaced(object.kind())) out += ' ';
  write_object(out, object);
  // Stream objects therefore end in "endstream ", a space and then the line end. The space counts
  // towards the offsets of later objects.
  if (is_spaced(object.kind()) || object.kind() == PdfObject::Kind::Name ||
      object.kind() == PdfObject::Kind::Stream)
    out += ' ';
  out += "\nendobj\n";
}

void write_indirect(PdfBody& body, std::uint32_t number, const PdfObject& object) {
  // Taken before anything is written, so the offset points at the first digit of the object's
  // number. Objects have to be written in number order, because offsets are looked up by position.
  body.offsets.push_back(body.bytes.size());
  write_indirect(body.bytes, number, object);
}

// The largest offset a classic cross-reference entry holds (ten digits).
constexpr std::uint64_t kLargestTableOffset = 9'999'999'999ull;
constexpr std::string_view kTooLarge = "The PDF file is too large.";

// Everything after the objects: the classic table (object 0 free, one 20-byte entry
// per object), the trailer with Size and then `trailer`, startxref and %%EOF.
std::string xref_table_text(std::span<const std::uint64_t> offsets, std::uint64_t xref_offset,
                            const PdfObject::Entries& trailer) {
  const std::uint64_t size = offsets.size() + 1;
  std::string out = "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (std::uint64_t offset : offsets) {
    std::string digits = std::to_string(offset);
    // The padding would underflow for an offset of more than ten digits. Both callers refuse a
    // table position above kLargestTableOffset, and objects start before the table.
    out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  PdfObject::Entries entries;
  // Size counts object 0 as well, so two objects give 3. The caller's trailer must not hold a Size
  // of its own, since nothing here removes duplicates.
  entries.emplace_back("Size", PdfObject::integer(static_cast<std::int64_t>(size)));
  entries.insert(entries.end(), trailer.begin(), trailer.end());
  out += "trailer\n";
  write_object(out, PdfObject::dictionary(std::move(entries)));
  out += "\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
  return out;
}

}  // namespace

std::expected<PdfBody, std::string> PdfObjects::write_objects(std::string_view version) const {
  PdfBody body;
  write_header(body.bytes, version);
  for (std::uint32_t i = 0; i < objects_.size(); ++i) {
    // An unfilled slot would leave references to nothing, so the whole write fails and names the
    // first such object.
    if (!objects_[i].first)
      return std::unexpected("PDF object " + std::to_string(i + 1) + " was never written");
    write_indirect(body, i + 1, objects_[i].second);
  }
  return body;
}

std::expected<std::vector<std::uint8_t>, std::string> append_xref_stream(
    PdfBody body, const PdfObject::Entries& trailer) {
  // The cross-reference stream is an object itself and takes the next free number, after the
  // body's last one.
  const auto xref = static_cast<std::uint32_t>(body.offsets.size() + 1);
  const std::uint64_t xref_offset = body.bytes.size();
  // Each entry has four bytes for the offset, and this is the largest position the table must
  // hold.
  if (xref_offset > 0xFFFFFFFFull)
    return std::unexpected(std::string("The PDF file is too large."));
  std::string table;
  // One entry of seven bytes: type 1 for an object in use, its offset in four bytes, its
  // generation in two. The W array below states these widths and has to change with them.
  const auto entry = [&](std::uint64_t offset) {
    table += '\x01';
    put_be(table, offset, 4);
    put_be(table, 0, 2);
  };
  for (std::uint64_t offset : body.offsets) entry(offset);
  // The stream lists its own position too, which is known already because it is written next.
  entry(xref_offset);
  PdfObject::Entries entries = trailer;
  entries.emplace_back("Type", PdfObject::name("XRef"));
  entries.emplace_back("Size", PdfObject::integer(xref + 1));
  entries.emplace_back(
      "W", PdfObject::array({PdfObject::integer(1), PdfObject::integer(4), PdfObject::integer(2)}));
  // The table starts at object 1 and leaves out object 0, which Size still counts.
  entries.emplace_back("Index",
                       PdfObject::array({PdfObject::integer(1), PdfObject::integer(xref)}));
  write_indirect(
      body, xref,
      PdfObject::stream(std::move(entries), std::vector<std::uint8_t>(table.begin(), table.end())));
  body.bytes += "\nstartxref\n";
  body.bytes += std::to_string(xref_offset);
  body.bytes += "\n%%EOF";
  return std::vector<std::uint8_t>(body.bytes.begin(), body.bytes.end());
}

std::expected<std::vector<std::uint8_t>, std::string> append_xref_table(
    PdfBody body, const PdfObject::Entries& trailer) {
  const std::uint64_t xref_offset = body.bytes.size();
  if (xref_offset > kLargestTableOffset) return std::unexpected(std::string(kTooLarge));
  body.bytes += xref_table_text(body.offsets, xref_offset, trailer);
  return std::vector<std::uint8_t>(body.bytes.begin(), body.bytes.end());
}

std::expected<std::vector<std::uint8_t>, std::string> PdfObjects::serialise(
    std::string_view version) const {
  auto body = write_objects(version);
  if (!body) return std::unexpected(std::move(body.error()));
  return append_xref_stream(std::move(*body), trailer_);
}

PdfFileWriter::PdfFileWriter(std::string_view version, Sink sink) : sink_(std::move(sink)) {
  std::string header;
  write_header(header, version);
  put(header);
}

// The first failure is final: later calls return false without touching the sink, so no bytes
// follow a gap.
bool PdfFileWriter::put(std::string_view bytes) {
  if (failed_) return false;
  failed_ = !sink_(bytes);
  written_ += bytes.size();
  return !failed_;
}

bool PdfFileWriter::add(const PdfObject& object) {
  offsets_.push_back(written_);
  scratch_.clear();
  // The object's number is its place in offsets_, so the first one added is object 1. References
  // have to be worked out by the caller in that order.
  write_indirect(scratch_, static_cast<std::uint32_t>(offsets_.size()), object);
  return put(scratch_);
}

std::expected<void, std::string> PdfFileWriter::finish_with_xref_table(
    const PdfObject::Entries& trailer) {
  if (written_ > kLargestTableOffset) return std::unexpected(std::string(kTooLarge));
  // written_ is still the position of the table here, as the text is built before put adds to it.
  // An earlier failed write, even of the header, is reported at this point too.
  if (!put(xref_table_text(offsets_, written_, trailer)))
    return std::unexpected(std::string(kWriteFailed));
  return {};
}

}  // namespace score_pdf
