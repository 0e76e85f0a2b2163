// Downloads generated installers of 16, 64 and 256 MiB from the loopback HTTPS
// server through the product's download path (TLS, hashing, temporary file, fsync,
// rename). Reports throughput and the growth of the process's peak resident
// memory during one download, which must stay flat as the size grows.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "support/loopback_https_server.h"
#include "update/installer_download.h"

namespace {

// Reads a "VmHWM:" or "VmRSS:" line of /proc/self/status, in KiB.
long status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// Resets the peak-memory mark to the current resident size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::string pattern_sha256(std::uint64_t bytes) {
  base::Sha256 hasher;
  std::vector<std::byte> block(1 << 20);
  for (std::uint64_t done = 0; done < bytes;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - done));
    update_test::fill_pattern(done, std::span(block.data(), n));
    hasher.update(std::span(block.data(), n));
    done += n;
  }
  return base::lower_hex(hasher.finish());
}

void BM_LoopbackDownload(benchmark::State& state) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(state.range(0)) << 20;
  static update_test::TestCertificates certificates;
  update_test::LoopbackHttpsServer server(certificates, [bytes](const std::string&) {
    update_test::ScriptedReply reply;
    reply.pattern_bytes = bytes;
    return reply;
  });
  static std::map<std::uint64_t, std::string> digests;
  if (!digests.contains(bytes)) digests[bytes] = pattern_sha256(bytes);

  char folder_template[] = "/tmp/update-kit-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(folder_template);
  update::Download download{"1.4.0",
                            "tamblin-1.4.0-linux-x64.AppImage",
                            bytes,
                            digests[bytes],
                            server.url("/downloads/tamblin/tamblin-1.4.0-linux-x64.AppImage"),
                            "linux-x64",
                            "x86_64",
                            "appimage"};
  update::DownloadOptions options;
  options.folder = folder;
  options.client.trust_anchor_pem = certificates.ca_pem();

  long peak_growth_kib = 0;
  for (auto _ : state) {
    const long before = status_kib("VmRSS:");
    reset_peak();
    auto path = update::download_installer("tamblin", download, nullptr, options);
    const long peak = status_kib("VmHWM:");
    if (!path) {
      state.SkipWithError(path.error().c_str());
      break;
    }
    peak_growth_kib = std::max(peak_growth_kib, peak - before);
    state.PauseTiming();
    std::filesystem::remove(*path);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["peak_growth_MiB"] = static_cast<double>(peak_growth_kib) / 1024.0;
}

BENCHMARK(BM_LoopbackDownload)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
