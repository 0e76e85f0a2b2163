/*
 * Converts JSON text into Reply, Download and Prefs records, and Prefs back into text. Each read
 * function parses the text and passes the value to a matching _from function, which opens it
 * against a field table and copies the fields out through Fields. A Reply reads its nested
 * download with the same download_from that serves a standalone one. The first error is the one
 * returned, and no partial record comes with it.
 */
#include "update/records.h"

#include <utility>

namespace update {
namespace {

using base::json::JsonError;
using base::json::RecordReader;
using base::json::RecordShape;
using base::json::UnknownFields;
using base::json::Value;

constexpr std::string_view kReplyFields[] = {"product", "currentVersion",  "latestVersion",
                                             "channel", "updateAvailable", "download"};
constexpr std::string_view kDownloadFields[] = {"version", "fileName", "size", "sha256",
                                                "url",     "platform", "arch", "kind"};
// Order matters: with a minimum of 2 in kPrefsShape, the array form may leave out only the last
// name.
constexpr std::string_view kPrefsFields[] = {"automatic", "last_check", "pending"};

// The array forms must hold every value, except that preferences may stop before
// "pending".
constexpr RecordShape kReplyShape{"Reply", kReplyFields, UnknownFields::Skip, true, 6};
constexpr RecordShape kDownloadShape{"Download", kDownloadFields, UnknownFields::Skip, true, 8};
constexpr RecordShape kPrefsShape{"Prefs", kPrefsFields, UnknownFields::Skip, true, 2};

// Reads fields one after another and keeps the first failure.
class Fields {
 public:
  explicit Fields(const RecordReader& reader) : reader_(reader) {}

  // Does nothing once an error is held, so callers list their fields without checks and look at
  // error() once at the end. If version and size are both bad, the error for version is reported.
  template <class T>
  void required(std::string_view field, T& out) {
    if (error_) return;
    auto v = reader_.get<T>(field);
    if (v) {
      out = std::move(*v);
    } else {
      error_ = std::move(v.error());
    }
  }
  template <class T>
  void optional(std::string_view field, std::optional<T>& out) {
    if (error_) return;
    auto v = reader_.get_optional<T>(field);
    if (v) {
      out = std::move(*v);
    } else {
      error_ = std::move(v.error());
    }
  }
  void fail(JsonError e) {
    if (!error_) error_ = std::move(e);
  }
  // A mutable reference, so that callers can move the error out.
  std::optional<JsonError>& error() { return error_; }

 private:
  // Not owned: the reader must outlive this object.
  const RecordReader& reader_;
  std::optional<JsonError> error_;
};

std::expected<Download, JsonError> download_from(const Value& v) {
  auto reader = RecordReader::open(v, kDownloadShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  Download d;
  Fields f(*reader);
  f.required("version", d.version);
  f.required("fileName", d.fileName);
  f.required("size", d.size);
  f.required("sha256", d.sha256);
  f.required("url", d.url);
  f.required("platform", d.platform);
  f.required("arch", d.arch);
  f.required("kind", d.kind);
  if (f.error()) return std::unexpected(std::move(*f.error()));
  return d;
}

std::expected<Reply, JsonError> reply_from(const Value& v) {
  auto reader = RecordReader::open(v, kReplyShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  Reply r;
  Fields f(*reader);
  f.required("product", r.product);
  f.required("currentVersion", r.currentVersion);
  f.required("latestVersion", r.latestVersion);
  f.required("channel", r.channel);
  f.required("updateAvailable", r.updateAvailable);
  // A missing or null download leaves r.download empty, but a malformed one fails the whole reply.
  // After an earlier error it is not parsed.
  if (const Value* download = reader->find("download");
      !f.error() && download != nullptr && !download->is_null()) {
    auto d = download_from(*download);
    if (d) {
      r.download = std::move(*d);
    } else {
      f.fail(std::move(d.error()));
    }
  }
  if (f.error()) return std::unexpected(std::move(*f.error()));
  return r;
}

std::expected<Prefs, JsonError> prefs_from(const Value& v) {
  auto reader = RecordReader::open(v, kPrefsShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  Prefs p;
  Fields f(*reader);
  f.required("automatic", p.automatic);
  f.required("last_check", p.last_check);
  f.optional("pending", p.pending);
  if (f.error()) return std::unexpected(std::move(*f.error()));
  return p;
}

// Record must be named by the caller, as it cannot be deduced. The parsed value dies on return, so
// from must not return anything that points into it.
template <class Record, class From>
std::expected<Record, JsonError> read_text(std::string_view text, From from) {
  auto value = base::json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return from(*value);
}

}  // namespace

std::expected<Reply, JsonError> read_reply(std::string_view text) {
  return read_text<Reply>(text, reply_from);
}

std::expected<Download, JsonError> read_download(std::string_view text) {
  return read_text<Download>(text, download_from);
}

std::expected<Prefs, JsonError> read_prefs(std::string_view text) {
  return read_text<Prefs>(text, prefs_from);
}

// The keys must match kPrefsFields, or read_prefs could not read the file back.
std::expected<std::string, JsonError> write_prefs(const Prefs& prefs) {
  Value record = Value::object();
  record.set("automatic", prefs.automatic)
      .set("last_check", prefs.last_check)
      .set("pending", Value::optional(prefs.pending));
  return base::json::write(record);
}

}  // namespace update
