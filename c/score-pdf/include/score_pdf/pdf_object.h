#pragma once
// A small PDF object model: the values a score PDF uses, numbered indirect objects,
// stream compression and the byte-exact serialisation with a cross-reference stream.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace score_pdf {

struct PdfRef {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  bool operator==(const PdfRef&) const = default;
};

class PdfObject {
 public:
  enum class Kind {
    Integer,
    Real,
    Name,
    HexString,
    LiteralString,
    Reference,
    Array,
    Dictionary,
    Stream
  };
  using Entries = std::vector<std::pair<std::string, PdfObject>>;

  static PdfObject integer(std::int64_t v);
  static PdfObject real(float v);
  static PdfObject name(std::string_view n);
  static PdfObject hex_string(std::vector<std::uint8_t> bytes);
  static PdfObject literal_string(std::string_view bytes);
  static PdfObject reference(PdfRef r);
  static PdfObject array(std::vector<PdfObject> items = {});
  static PdfObject dictionary(Entries entries = {});
  // A stream: the dictionary entries given, then Length for the content.
  static PdfObject stream(Entries entries, std::vector<std::uint8_t> content);

  Kind kind() const { return kind_; }
  std::int64_t as_integer() const { return integer_; }
  float as_real() const { return real_; }
  const std::string& text() const { return text_; }  // name or string bytes
  PdfRef as_reference() const { return ref_; }
  const std::vector<PdfObject>& items() const { return items_; }
  const Entries& entries() const { return entries_; }
  const std::vector<std::uint8_t>& content() const { return content_; }

  // Dictionary or stream: appends an entry, or replaces the value of an existing key.
  void set(std::string_view key, PdfObject value);
  const PdfObject* get(std::string_view key) const;

  // A stream without Filter: deflated (zlib, level 9) when that saves more than 19
  // bytes, then carries Filter /FlateDecode and the new Length; otherwise unchanged.
  void compress();

 private:
  Kind kind_ = Kind::Integer;
  std::int64_t integer_ = 0;
  float real_ = 0;
  std::string text_;
  PdfRef ref_;
  std::vector<PdfObject> items_;
  Entries entries_;
  std::vector<std::uint8_t> content_;
};

// The shortest decimal that reads back as the same 32-bit value, never with an
// exponent, without a fraction when whole.
std::string format_real(float v);

// Appends the PDF syntax of one value.
void write_object(std::string& out, const PdfObject& object);

// The file up to its cross-reference section.
struct PdfBody {
  std::string bytes;
  std::vector<std::uint64_t> offsets;  // of objects 1, 2, …
};

// Ends the file with a cross-reference stream (one more object, holding the trailer
// entries, Type /XRef, Size, W [1 4 2], Index and Length), startxref and %%EOF.
// Fails when an offset does not fit four bytes.
std::expected<std::vector<std::uint8_t>, std::string> append_xref_stream(
    PdfBody body, const PdfObject::Entries& trailer);

// Ends the file with a classic cross-reference table (object 0 free, one 20-byte
// entry per object), the trailer dictionary with Size and then `trailer`, startxref
// and %%EOF. Fails when an offset does not fit ten digits.
std::expected<std::vector<std::uint8_t>, std::string> append_xref_table(
    PdfBody body, const PdfObject::Entries& trailer);

// The indirect objects of one file, numbered from 1.
class PdfObjects {
 public:
  // Takes the next number without an object yet (filled later with set).
  PdfRef reserve();
  PdfRef add(PdfObject object);
  void set(PdfRef ref, PdfObject object);
  PdfObject* at(PdfRef ref);
  std::uint32_t count() const { return static_cast<std::uint32_t>(objects_.size()); }
  void set_trailer(std::string_view key, PdfObject value);

  const PdfObject::Entries& trailer() const { return trailer_; }

  // Every stream without Filter, by PdfObject::compress.
  void compress_streams();
  // The header and the objects in number order, with the offset of each; the
  // cross-reference section is the caller's (append_xref_stream, or a classic table).
  // Fails when a reserved number was never filled.
  std::expected<PdfBody, std::string> write_objects(std::string_view version) const;
  // write_objects, then append_xref_stream with this trailer.
  std::expected<std::vector<std::uint8_t>, std::string> serialise(std::string_view version) const;

 private:
  std::vector<std::pair<bool, PdfObject>> objects_;  // filled?, object
  PdfObject::Entries trailer_;
};

// A file written object by object into a sink, never held whole: the header, the
// objects in number order (as PdfObjects numbers them: the first added is 1), then
// the classic cross-reference table. The bytes are those of write_objects followed
// by append_xref_table. Once the sink refuses bytes nothing more is written.
// [one thread at a time]
class PdfFileWriter {
 public:
  // Takes the bytes; false when they could not be written.
  using Sink = std::function<bool(std::string_view bytes)>;
  static constexpr std::string_view kWriteFailed = "The PDF file could not be written.";

  // Writes the header at once.
  PdfFileWriter(std::string_view version, Sink sink);
  // Writes `object` as the next number; false when the sink has failed.
  bool add(const PdfObject& object);
  std::uint32_t count() const { return static_cast<std::uint32_t>(offsets_.size()); }
  // The table and trailer (Size, then `trailer`); "The PDF file is too large." when
  // an offset does not fit ten digits, kWriteFailed when the sink failed.
  std::expected<void, std::string> finish_with_xref_table(const PdfObject::Entries& trailer);

 private:
  bool put(std::string_view bytes);
  Sink sink_;
  std::vector<std::uint64_t> offsets_;  // of objects 1, 2, …
  std::uint64_t written_ = 0;
  std::string scratch_;  // one object's text, reused
  bool failed_ = false;
};

}  // namespace score_pdf
