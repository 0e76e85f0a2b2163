/*
 * Checks what the release service's reply is allowed to mean. The first tests need no network: a
 * reply specification starts as a valid offer, a case changes it, and its JSON goes to the
 * validation, which gives no update, an offer or an error. The address of the query is tested as
 * text. The remaining tests send real queries to a loopback HTTPS server, with endpoints and trust
 * anchor pointing at it, and cover size limits, statuses, certificates and time-outs.
 */
#include "update/release_feed.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/json.h"
#include "support/loopback_https_server.h"

namespace update {
namespace {

using update_test::LoopbackHttpsServer;
using update_test::ScriptedReply;
using update_test::TestCertificates;

// The parentheses matter: with braces this would be a string of two characters, the one with code
// 64 and 'a', instead of 64 digits.
const std::string kDigest(64, 'a');

// The consistent record of `latest` for `platform` at `endpoints`.
Download offered(Platform platform, const std::string& latest,
                 const ReleaseEndpoints& endpoints = ReleaseEndpoints::built_in()) {
  // The version goes into the version field, the file name and the address. For Linux and 1.4.0
  // the file is tamblin-1.4.0-linux-x64.AppImage. Changing one of these fields alone therefore
  // gives a record that contradicts itself.
  const PlatformTexts& t = platform_texts(platform);
  const std::string file = "tamblin-" + latest + "-" + std::string(t.suffix);
  return Download{latest,
                  file,
                  123'456,
                  kDigest,
                  endpoints.downloads_base + "/tamblin/" + file,
                  std::string(t.platform),
                  std::string(t.arch),
                  std::string(t.kind)};
}

// The reply's fields before they are written as JSON.
struct ReplySpec {
  // The defaults describe a valid offer of 1.4.0 to a program at 1.0.0, so a case needs to state
  // only what differs.
  std::string product = "tamblin";
  std::string currentVersion = "1.0.0";
  std::string latestVersion = "1.4.0";
  std::string channel = "stable";
  bool updateAvailable = true;
  // Separates a missing "download" key from one that is null. The download member stays filled in
  // all three forms but is written only for Present.
  enum class Form { Absent, Null, Present } form = Form::Present;
  Download download = offered(Platform::LinuxX64, "1.4.0");
  bool extra_keys = false;

  std::string json() const {
    base::json::Value r = base::json::Value::object();
    r.set("product", product)
        .set("currentVersion", currentVersion)
        .set("latestVersion", latestVersion)
        .set("channel", channel)
        .set("updateAvailable", updateAvailable);
    if (extra_keys) r.set("notes", base::json::Value::array().push(1).push("x"));
    if (form == Form::Null) r.set("download", nullptr);
    if (form == Form::Present) {
      base::json::Value d = base::json::Value::object();
      d.set("version", download.version)
          .set("fileName", download.fileName)
          .set("size", download.size)
          .set("sha256", download.sha256)
          .set("url", download.url)
          .set("platform", download.platform)
          .set("arch", download.arch)
          .set("kind", download.kind);
      if (extra_keys) d.set("signature", nullptr);
      r.set("download", d);
    }
    return base::json::write(r).value();
  }
};

// The same release offered on another version line: latest, record and its texts.
void release(ReplySpec& s, const std::string& latest, Platform platform = Platform::LinuxX64) {
  // Replaces the whole download record, so it must run before a case changes single fields of it;
  // called afterwards it would undo them.
  s.latestVersion = latest;
  s.download = offered(platform, latest);
}

TEST(ValidateReleaseReply, DecidesByVersionOrderFlagAndRecord) {
  enum class Outcome { None, Offer, Error };
  using Form = ReplySpec::Form;
  struct Case {
    const char* name;
    const char* running;
    Platform platform;
    std::function<void(ReplySpec&)> change;
    Outcome expected;
  };
  // Flag, record and version order must agree. No flag and no record means None, even if latest is
  // newer; a flag, a record and a newer latest mean Offer; a mix is an error. Build metadata
  // counts: 1.2.3+5 ranks above 1.2.3, so offering it 1.2.3 is refused. A latest with a
  // pre-release or build part is refused although it is above 1.2.2. The size limit is inclusive:
  // 4,294,967,296 passes, one more does not, nor does 0.
  const Case cases[] = {
      {"latest = current, false, null", "1.4.0", Platform::LinuxX64,
       [](ReplySpec& s) {
         s.currentVersion = "1.4.0", s.updateAvailable = false, s.form = Form::Null;
       },
       Outcome::None},
      {"latest = current, false, absent", "1.4.0", Platform::LinuxX64,
       [](ReplySpec& s) {
         s.currentVersion = "1.4.0", s.updateAvailable = false, s.form = Form::Absent;
       },
       Outcome::None},
      {"latest = current, true, null", "1.4.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "1.4.0", s.form = Form::Null; }, Outcome::Error},
      {"latest = current, false, present", "1.4.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "1.4.0", s.updateAvailable = false; }, Outcome::Error},
      {"latest < current, true, present", "2.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "2.0.0"; }, Outcome::Error},
      {"newer, false, absent: the service withholds it", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.updateAvailable = false, s.form = Form::Absent; }, Outcome::None},
      {"newer, true, absent", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.form = Form::Absent; }, Outcome::Error},
      {"newer, false, present", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.updateAvailable = false; }, Outcome::Error},
      {"newer, true, present", "1.0.0", Platform::LinuxX64, [](ReplySpec&) {}, Outcome::Offer},
      {"extra keys are ignored", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.extra_keys = true; }, Outcome::Offer},
      {"latest with pre-release", "1.2.2", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "1.2.2", release(s, "1.2.3-beta.1"); },
       Outcome::Error},
      {"latest with build metadata", "1.2.2", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "1.2.2", release(s, "1.2.3+7"); }, Outcome::Error},
      {"running pre-release is offered the release", "1.2.3-beta.1", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "1.2.3-beta.1", release(s, "1.2.3"); },
       Outcome::Offer},
      {"running 1.2.3+5 is newer than 1.2.3", "1.2.3+5", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "1.2.3+5", release(s, "1.2.3"); }, Outcome::Error},
      {"running 1.2.3+5, no offer", "1.2.3+5", Platform::LinuxX64,
       [](ReplySpec& s) {
         // Sets latestVersion directly instead of through release(), as no record is sent.
         s.currentVersion = "1.2.3+5", s.latestVersion = "1.2.3", s.updateAvailable = false,
         s.form = Form::Absent;
       },
       Outcome::None},
      {"reply names the running version without its build", "1.2.3+5", Platform::LinuxX64,
       [](ReplySpec& s) {
         // Nothing is offered here, yet the reply is refused: the current version it names must be
         // that of the running program, build part included.
         s.currentVersion = "1.2.3", s.latestVersion = "1.2.3", s.updateAvailable = false,
         s.form = Form::Absent;
       },
       Outcome::Error},
      {"running version is not semantic", "1.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.currentVersion = "1.0"; }, Outcome::Error},
      {"latest with a v prefix", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.latestVersion = "v1.4.0"; }, Outcome::Error},
      {"other product", "1.0.0", Platform::LinuxX64, [](ReplySpec& s) { s.product = "Tamblin"; },
       Outcome::Error},
      {"other channel", "1.0.0", Platform::LinuxX64, [](ReplySpec& s) { s.channel = "beta"; },
       Outcome::Error},
      {"upper-case sha256", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.download.sha256 = std::string(64, 'A'); }, Outcome::Error},
      {"sha256 of 63 digits", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.download.sha256.pop_back(); }, Outcome::Error},
      {"size 0", "1.0.0", Platform::LinuxX64, [](ReplySpec& s) { s.download.size = 0; },
       Outcome::Error},
      {"size 4 GiB", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.download.size = 4'294'967'296; }, Outcome::Offer},
      {"size above 4 GiB", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.download.size = 4'294'967'297; }, Outcome::Error},
      {"kind msi on Windows", "1.0.0", Platform::WindowsX64,
       [](ReplySpec& s) { release(s, "1.4.0", Platform::WindowsX64), s.download.kind = "msi"; },
       Outcome::Error},
      {"Windows record", "1.0.0", Platform::WindowsX64,
       [](ReplySpec& s) { release(s, "1.4.0", Platform::WindowsX64); }, Outcome::Offer},
      {"Linux record offered to Windows", "1.0.0", Platform::WindowsX64, [](ReplySpec&) {},
       Outcome::Error},
      {"macOS arch", "1.0.0", Platform::MacosUniversal,
       [](ReplySpec& s) {
         // The rest of the record fits macOS, where the expected arch is "universal".
         release(s, "1.4.0", Platform::MacosUniversal), s.download.arch = "x86_64";
       },
       Outcome::Error},
      {"record version differs", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.download.version = "1.4.1"; }, Outcome::Error},
      {"file name of another version", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) { s.download.fileName = "tamblin-1.4.1-linux-x64.AppImage"; },
       Outcome::Error},
      {"url on another host", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) {
         s.download.url = "https://mirror.example/downloads/tamblin/" + s.download.fileName;
       },
       Outcome::Error},
      {"repairs url on Linux", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) {
         // The second accepted form of address: product, version, digest and file name under the
         // repairs base. The digest in the path must be the one in the record's sha256.
         s.download.url = ReleaseEndpoints::built_in().repairs_base + "/tamblin/1.4.0/" + kDigest +
                          "/" + s.download.fileName;
       },
       Outcome::Offer},
      {"repairs url on Windows", "1.0.0", Platform::WindowsX64,
       [](ReplySpec& s) {
         // The same form of address as in the case before, in a record that otherwise fits
         // Windows, where it is not accepted.
         release(s, "1.4.0", Platform::WindowsX64);
         s.download.url = ReleaseEndpoints::built_in().repairs_base + "/tamblin/1.4.0/" + kDigest +
                          "/" + s.download.fileName;
       },
       Outcome::Error},
      {"repairs url naming another digest", "1.0.0", Platform::LinuxX64,
       [](ReplySpec& s) {
         // The path names 64 times 'b' while the record's sha256 is 64 times 'a'.
         s.download.url = ReleaseEndpoints::built_in().repairs_base + "/tamblin/1.4.0/" +
                          std::string(64, 'b') + "/" + s.download.fileName;
       },
       Outcome::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplySpec spec;
    c.change(spec);
    // The running version is passed apart from the reply's currentVersion, so a case with another
    // running version has to change both or it tests a mismatch.
    const auto outcome = validate_release_reply("tamblin", c.running, c.platform, spec.json());
    switch (c.expected) {
      case Outcome::None:
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        // The result has two layers: the outer one tells success from error, the inner one whether
        // there is an offer. No update is a success with an empty inner value.
        EXPECT_FALSE(outcome->has_value());
        break;
      case Outcome::Offer:
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        ASSERT_TRUE(outcome->has_value());
        EXPECT_EQ(**outcome, spec.download);
        break;
      case Outcome::Error:
        ASSERT_FALSE(outcome.has_value());
        // All refusals share one text, so the test cannot tell which rule refused. A new error
        // case should break a single rule, or it may pass for another reason.
        EXPECT_EQ(outcome.error(), kInconsistentReplyText);
        break;
    }
  }
}

TEST(ValidateReleaseReply, ReadingFaultsAndBadProductIdsAreInconsistent) {
  const std::string good = ReplySpec{}.json();
  struct Case {
    std::string product;
    std::string body;
  };
  // Covers trailing characters, text that is not JSON, an empty body and an array with five of the
  // six elements a reply needs. The last three keep a good body and vary the product ID.
  const Case cases[] = {
      {"tamblin", good + " x"},
      {"tamblin", "not json"},
      {"tamblin", ""},
      {"tamblin", R"(["tamblin","1.0.0","1.4.0","stable",false])"},
      {"", good},
      {"Tamblin", good},
      {"tam_blin", good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product + ": " + c.body);
    const auto outcome = validate_release_reply(c.product, "1.0.0", Platform::LinuxX64, c.body);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), kInconsistentReplyText);
  }
  // Whitespace around the reply is allowed.
  EXPECT_TRUE(validate_release_reply("tamblin", "1.0.0", Platform::LinuxX64, "\n " + good + "\n")
                  .has_value());
}

TEST(ReleaseQueryUrl, AppendsFormEncodedQueryInOrder) {
  const auto endpoints = ReleaseEndpoints::for_hosts("api.test", "dl.test");
  EXPECT_EQ(endpoints.downloads_base, "https://dl.test/downloads");
  EXPECT_EQ(endpoints.repairs_base, "https://dl.test/repairs");
  EXPECT_EQ(release_query_url(endpoints, "tamblin", "0.2.4", Platform::WindowsX64),
            "https://api.test/api/products/tamblin/updates/latest"
            "?currentVersion=0.2.4&platform=windows-x64&arch=x86_64&channel=stable");
  // In form encoding a space becomes "+", so a real "+" must become %2B; left as it is, the build
  // part of a version such as 1.2.3+5 would arrive with a space. "é" is two bytes in UTF-8 and
  // gives %C3%A9, "*" stays and "~" becomes %7E.
  EXPECT_EQ(
      release_query_url(endpoints, "tamblin", "1.0.0-rc.1+a b&c=d/é*~", Platform::MacosUniversal),
      "https://api.test/api/products/tamblin/updates/latest"
      "?currentVersion=1.0.0-rc.1%2Ba+b%26c%3Dd%2F%C3%A9*%7E&platform=macos-universal"
      "&arch=universal&channel=stable");
}

// The reply to a query from 1.4.0 when nothing newer is offered.
std::string up_to_date_reply() {
  ReplySpec spec;
  // Equals the default latestVersion, so with no flag and no record the reply is valid and means
  // no update.
  spec.currentVersion = "1.4.0";
  spec.updateAvailable = false;
  spec.form = ReplySpec::Form::Absent;
  return spec.json();
}

// A loopback release API: the endpoints point at the server, whose certificate
// the client trusts.
class ReleaseFeedQuery : public ::testing::Test {
 protected:
  // Returns a fresh value each time, so a test can change its copy without affecting another
  // query. The parameter lets a test trust a different authority.
  ReleaseService service(const TestCertificates& certs = certificates()) const {
    ReleaseService s;
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    s.endpoints = ReleaseEndpoints::for_hosts(host, host);
    s.client.trust_anchor_pem = certs.ca_pem();
    return s;
  }
  FeedOutcome query(const std::string& version, const ReleaseService& s) {
    return query_release_feed("tamblin", version, Platform::LinuxX64, s);
  }
  FeedOutcome query(const std::string& version) { return query(version, service()); }

  // Must be static, since a default argument of service() calls it. The single object inside also
  // makes the server's certificate and the trusted authority belong together.
  static const TestCertificates& certificates() {
    static const TestCertificates certs;
    return certs;
  }

  ScriptedReply reply_;
  LoopbackHttpsServer server_{certificates(), [this](const std::string&) { return reply_; }};
};

TEST_F(ReleaseFeedQuery, SendsTheQueryWithoutHeadersOfItsOwnAndOffersTheRelease) {
  ReplySpec spec;
  spec.currentVersion = "1.4.0";
  release(spec, "1.5.0");
  // release() builds its record on the built-in endpoints. The address is checked against the
  // endpoints of the service in use, so the record is rebuilt with the loopback ones.
  spec.download = offered(Platform::LinuxX64, "1.5.0", service().endpoints);
  reply_ = ScriptedReply::ok(spec.json());

  const auto outcome = query("1.4.0");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ(**outcome, spec.download);
  EXPECT_EQ(server_.last_request_line(),
            "GET /api/products/tamblin/updates/latest?currentVersion=1.4.0&platform=linux-x64"
            "&arch=x86_64&channel=stable HTTP/1.1");
  const std::string head = server_.requests().back();
  EXPECT_EQ(head.find("User-Agent"), std::string::npos) << head;
}

TEST_F(ReleaseFeedQuery, BoundsTheReplyAt128KiB) {
  const std::string json = up_to_date_reply();
  // Pads with spaces, which are allowed after the JSON value, so the reply stays valid while its
  // size is exactly the limit.
  const std::string at_limit = json + std::string(kReplyLimitBytes - json.size(), ' ');
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool parsed;
  };
  ScriptedReply chunked = ScriptedReply::ok(at_limit.substr(0, 70'000));
  chunked.framing = ScriptedReply::Framing::Chunked;
  // Neither piece exceeds the limit by itself: at 131,072 bytes they are 70,000 and 61,073,
  // together one too many. The count has to run across pieces, and chunked framing declares no
  // total in advance.
  chunked.pieces.push_back(at_limit.substr(70'000) + " ");
  const Case cases[] = {
      {"exactly the limit", ScriptedReply::ok(at_limit), true},
      {"one byte more in one piece", ScriptedReply::ok(at_limit + " "), false},
      {"one byte more over two chunks", chunked, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply_ = c.reply;
    const auto outcome = query("1.4.0");
    if (c.parsed) {
      ASSERT_TRUE(outcome.has_value()) << outcome.error();
      EXPECT_FALSE(outcome->has_value());
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error(), kReplyTooLargeText);
    }
  }
}

TEST_F(ReleaseFeedQuery, ErrorStatusesAreTheClientsTextAndRedirectsAreNotFollowed) {
  const std::string url =
      release_query_url(service().endpoints, "tamblin", "1.4.0", Platform::LinuxX64);
  struct Case {
    const char* status_line;
    std::string expected;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found", "HTTP status 404 (client error) for url " + url},
      {"HTTP/1.1 503 Service Unavailable", "HTTP status 503 (server error) for url " + url},
      {"HTTP/1.1 302 Found", std::string(kInconsistentReplyText)},
      {"HTTP/1.1 301 Moved Permanently", std::string(kInconsistentReplyText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status_line);
    // The server keeps its list of requests across cases, so the difference counts. The Location
    // header leads back to this server, where a followed redirect would appear as a second
    // request.
    const std::size_t before = server_.requests().size();
    reply_ = ScriptedReply::ok("<html>moved</html>");
    reply_.status_line = c.status_line;
    reply_.headers = {"Location: " + server_.url("/elsewhere")};
    const auto outcome = query("1.4.0");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), c.expected);
    EXPECT_EQ(server_.requests().size(), before + 1);
  }
}

TEST_F(ReleaseFeedQuery, TlsIsVerifiedAndOnlyHttpsIsSpoken) {
  ReplySpec spec;
  reply_ = ScriptedReply::ok(spec.json());

  // The product's own client trusts only the system's store.
  ReleaseService product = service();
  product.client.trust_anchor_pem.clear();
  auto outcome = query("1.0.0", product);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(outcome.error().find("certificate"), std::string::npos) << outcome.error();

  // A trusted authority's certificate for another host name.
  const TestCertificates other_host({"DNS:otherhost"});
  {
    LoopbackHttpsServer impostor(other_host, [&](const std::string&) { return reply_; });
    // Trusts the impostor's own authority, so the chain is accepted and the host name is the one
    // thing left to refuse. service() points at the fixture's server, which is why the endpoints
    // are replaced next.
    ReleaseService s = service(other_host);
    const std::string host = "127.0.0.1:" + std::to_string(impostor.port());
    s.endpoints = ReleaseEndpoints::for_hosts(host, host);
    outcome = query("1.0.0", s);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_NE(outcome.error().find("host name"), std::string::npos) << outcome.error();
    // The refusal falls within the handshake, before any request has been sent.
    EXPECT_TRUE(impostor.requests().empty());
  }

  ReleaseService plain = service();
  // Names the port of the running server, so an attempt to speak plain HTTP would raise the
  // connection count checked below.
  plain.endpoints.release_api_base =
      "http://127.0.0.1:" + std::to_string(server_.port()) + "/api/products/";
  outcome = query("1.0.0", plain);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(outcome.error().find("only https"), std::string::npos) << outcome.error();

  EXPECT_EQ(server_.connections(), 1);  // the first, refused by the client's verification
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ReleaseFeedQuery, ReadTimeOutRestartsWithEveryRead) {
  const std::string json = up_to_date_reply();
  ReleaseService s = service();
  s.client.read_timeout = std::chrono::milliseconds(400);

  // Pieces 150 ms apart: each read restarts the clock, so the whole reply arrives.
  reply_ = ScriptedReply::ok(json.substr(0, 10));
  reply_.pieces.push_back(json.substr(10, 10));
  reply_.pieces.push_back(json.substr(20));
  reply_.framing = ScriptedReply::Framing::Chunked;
  reply_.stall_between_pieces = std::chrono::milliseconds(150);
  auto outcome = query("1.4.0", s);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();

  // A body that stops arriving.
  reply_.stall_between_pieces = std::chrono::milliseconds(5000);
  // The 5,000 ms pause is far beyond the 400 ms allowed for a read, and the error quotes the
  // configured limit.
  outcome = query("1.4.0", s);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(outcome.error().find("no data received for 400 ms"), std::string::npos)
      << outcome.error();
}

}  // namespace
}  // namespace update
