// The whole updater against the loopback HTTPS server: the daily check finds a
// release, the dialog's commands download and verify it and arm the hand-off.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/json.h"
#include "base/sha256.h"
#include "support/loopback_https_server.h"
#include "support/scoped_env.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"
#include "update/install_handoff.h"
#include "update/update_controller.h"

namespace update {
namespace {

using namespace std::chrono_literals;
using update_test::LoopbackHttpsServer;
using update_test::ScriptedReply;
using update_test::TestCertificates;

// One set of certificates serves the whole process: the server presents it and both clients trust
// its CA, so a second set would break the TLS handshake.
const TestCertificates& certificates() {
  static const TestCertificates certs;
  return certs;
}

TEST(UpdaterEndToEnd, ChecksDownloadsVerifiesAndArmsTheHandOff) {
  testing_support::TempDir dir;
  update_test::ScopedEnv env;
  // Must be set before the download, since the cached installer is looked for under this folder at
  // the end.
  env.set("XDG_CACHE_HOME", (dir / "cache").c_str());

  // A dummy installer; the test's folder is gone before this process exits, so the
  // armed script finds nothing to start.
  const std::string installer = "#!/bin/sh\ntouch '" + (dir / "installed").string() + "'\n";
  // Filled in only once the server has a port. The handler needs it for the download URL and
  // captures it by reference, so it reads the final value when a request arrives.
  std::string host;
  std::string file = "tamblin-0.3.0-linux-x64.AppImage";
  const auto handler = [&](const std::string& head) {
    // A prefix match at position 0; the space after the file name ends the path, so a longer name
    // does not match. Any other request gets the feed reply below.
    if (head.rfind("GET /downloads/tamblin/" + file + " ", 0) == 0) {
      ScriptedReply r;
      // The first 10 bytes are exactly the "#!/bin/sh" line with its newline. Both pieces together
      // must equal `installer`, because the feed's size and digest are computed from it.
      r.pieces = {installer.substr(0, 10), installer.substr(10)};
      r.stall_between_pieces = 300ms;  // frames see Downloading meanwhile
      return r;
    }
    base::json::Value download = base::json::Value::object();
    download.set("version", "0.3.0")
        .set("fileName", file)
        .set("size", std::uint64_t{installer.size()})
        .set("sha256", base::lower_hex(base::sha256(std::as_bytes(std::span(installer)))))
        .set("url", "https://" + host + "/downloads/tamblin/" + file)
        .set("platform", "linux-x64")
        .set("arch", "x86_64")
        .set("kind", "appimage");
    base::json::Value reply = base::json::Value::object();
    reply.set("product", "tamblin")
        .set("currentVersion", "0.2.4")
        .set("latestVersion", "0.3.0")
        .set("channel", "stable")
        .set("updateAvailable", true)
        .set("download", download);
    return ScriptedReply::ok(base::json::write(reply).value());
  };
  LoopbackHttpsServer server(certificates(), handler);
  host = "127.0.0.1:" + std::to_string(server.port());

  std::vector<std::string> seen;
  std::atomic<bool> preparing_seen{false};
  // Only the members replaced below differ from the standard services. The feed and download
  // lambdas still call the real functions, adding the loopback server's CA and passing on the
  // caller's cancel token.
  auto services = UpdateServices::standard();
  services.prefs_file = dir / "config/updates.json";
  services.query_release_feed = [&](std::string_view product, std::string_view version,
                                    Platform platform, const pcm::CancelToken& stop) {
    ReleaseService service;
    service.endpoints = ReleaseEndpoints::for_hosts(host, host);
    service.client.trust_anchor_pem = certificates().ca_pem();
    service.client.cancel = stop;
    return query_release_feed(product, version, platform, service);
  };
  services.download_installer = [&](std::string_view product, const Download& d,
                                    const DownloadProgress& progress,
                                    const pcm::CancelToken& stop) {
    DownloadOptions options;
    options.client.trust_anchor_pem = certificates().ca_pem();
    options.client.cancel = stop;
    return download_installer(product, d, progress, options);
  };
  services.start_install_handoff = [&](const std::filesystem::path& path, const Download& d) {
    // Waits up to 500 x 10 ms = 5 s for a frame to show Preparing, which could otherwise begin and
    // end between two frames and be missing from `seen`. On a timeout the hand-off still goes
    // ahead, so the test cannot hang here.
    for (int i = 0; i < 500 && !preparing_seen; ++i) std::this_thread::sleep_for(10ms);
    return start_install_handoff(path, d);
  };
  // The user: downloads what is offered, installs what was downloaded.
  services.view = [&](ui::Context&, ui::Id, std::string_view, bool, const UpdateStatus& status,
                      const UpdateTexts&) {
    // Indexed by `status.index()`, so the order must match the alternatives of UpdateStatus.
    static constexpr const char* kNames[] = {"Idle",        "Checking",   "UpToDate",  "Available",
                                             "Downloading", "Downloaded", "Preparing", "Ready",
                                             "Failed",      "Incomplete"};
    // Repeats in a row collapse: twenty frames of Downloading leave one entry, so the list does
    // not depend on frame timing.
    if (seen.empty() || seen.back() != kNames[status.index()])
      seen.push_back(kNames[status.index()]);
    if (const auto* f = std::get_if<Failed>(&status)) ADD_FAILURE() << f->error;
    if (std::holds_alternative<Preparing>(status)) preparing_seen = true;
    UpdateDialogResponse response;
    if (const auto* a = std::get_if<Available>(&status))
      response.commands.push_back(StartDownload{a->download});
    if (const auto* d = std::get_if<Downloaded>(&status))
      response.commands.push_back(StartInstall{d->download, d->installer});
    return response;
  };

  // Declared after everything the service lambdas capture by reference, so it is destroyed before
  // them.
  ui::Harness h;
  auto controller = install_update_controller(h.ctx(), "tamblin", "0.2.4", services);
  controller.open_dialog();
  // At most 1500 x 10 ms = 15 s of sleeping, longer than the hand-off's own 5 s wait.
  for (int i = 0; i < 1500 && !std::holds_alternative<Ready>(controller.state().status); ++i) {
    h.step([](ui::Ui& ui) { show_update_dialog(ui.ctx(), "tamblin", "0.2.4"); });
    std::this_thread::sleep_for(10ms);
  }
  // The loop ends as soon as the state is Ready, perhaps before the view was given it; one more
  // frame puts "Ready" into `seen`.
  h.step([](ui::Ui& ui) { show_update_dialog(ui.ctx(), "tamblin", "0.2.4"); });
  // Idle is absent, so the check must already be under way when the view is first called.
  EXPECT_EQ(seen, (std::vector<std::string>{"Checking", "Available", "Downloading", "Downloaded",
                                            "Preparing", "Ready"}));
  const auto cached = dir / "cache/orvath-software/tamblin/updates" / file;
  EXPECT_TRUE(std::filesystem::is_regular_file(cached));
  EXPECT_EQ(load_prefs(dir / "config/updates.json").value().pending, "0.3.0");
  // The last job hands its outcome over before it ends.
  for (int i = 0; i < 200 && controller.running_jobs() != 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(controller.running_jobs(), 0u);
}

}  // namespace
}  // namespace update
