// Throughput of the colour block search over a large file held in the page
// cache. The file has no findable block, so every byte is scanned; it holds
// pseudo-random bytes and, every 64 KiB, a marker at a block offset the search
// must pass over. VREX_BENCH_SEARCH_MIB sets its size (default 256 MiB).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "setup/colour_block_search.h"
#include "unfindable_file.h"

using namespace vrex;

namespace {

std::int64_t FileMiB() {
  const char* text = std::getenv("VREX_BENCH_SEARCH_MIB");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? value : 256;
}

// The generated file, made once and removed at exit.
struct BenchFile {
  std::string path;
  int fd = -1;
  std::int64_t size = 0;

  BenchFile() {
    path = (std::filesystem::temp_directory_path() / "vrex-bench-search-XXXXXX").string();
    fd = ::mkstemp(path.data());
    if (fd < 0) return;
    size = FileMiB() << 20;
    if (!bench::WriteUnfindableFile(fd, size)) {
      size = 0;
      return;
    }
    ::fsync(fd);
  }
  ~BenchFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

BenchFile& TheFile() {
  static BenchFile file;
  return file;
}

void BM_FindColorBlock(benchmark::State& state) {
  BenchFile& file = TheFile();
  if (file.fd < 0 || file.size == 0) {
    state.SkipWithError("cannot write the benchmark file");
    return;
  }
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  // One untimed pass brings the file into the page cache.
  setup::FindColorBlock(file.fd, chunk);
  for (auto _ : state) {
    const setup::SearchResult result = setup::FindColorBlock(file.fd, chunk);
    benchmark::DoNotOptimize(result);
    if (result.status != setup::SearchStatus::NotFound) {
      state.SkipWithError("the benchmark file unexpectedly holds a findable block");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * file.size);
}

BENCHMARK(BM_FindColorBlock)
    ->ArgName("chunk")
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
