// SPDX-License-Identifier: GPL-3.0-or-later
// The release check's speed from the page cache: VerifyRelease (through the POSIX system: pread(2) of
// 512 KiB into one page-aligned block, each block folded while it is in the processor's cache), next
// to plain pread(2) of the same file into a page-aligned 1 MiB buffer (target: the check at 0.9x of
// pread's rate or better) and into a block like the check's, and to a fold that makes one 4-byte read
// request per group, as the check was first written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/posix/posix_system.h"
#include "integrity/checksum.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/trailer.h"
#include "support/memory_files.h"

namespace {

namespace fs = std::filesystem;

// A release file of `bytes` pseudo-random bytes in a temp folder, read once so it sits in the page cache.
fs::path MakeReleaseFile(const std::string& name, size_t bytes) {
  fs::path path = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::vector<uint8_t> data(bytes);
  uint32_t state = 12345;
  for (auto& b : data) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  return path;
}

// A program file in memory whose trailer lists `name` with an expected value that never matches.
void MountProgramListing(const std::string& name) {
  std::vector<uint8_t> file(200, 0);
  std::array<uint8_t, kReleaseListBytes> plain = BuildReleaseList({name});
  const auto stored = ScrambleReleaseList(plain);
  std::copy(stored.begin(), stored.end(), file.end() - kTrailerBytes + kTrailerListOffset);
  MountMemoryFile("/memory/bench_program", file);
  SetProgramPath("/memory/bench_program");
}

// The release file the check and its floor both read, made once in a folder of this process's own and
// removed when the benchmarks end: the same pages of the page cache for both, since how the kernel holds
// a file's pages changes how fast they are copied.
class SharedReleaseFile {
 public:
  explicit SharedReleaseFile(size_t bytes)
      : folder_(fs::temp_directory_path() / ("checksum_bench_" + std::to_string(::getpid()))), bytes_(bytes) {
    fs::create_directories(folder_);
    fs::rename(MakeReleaseFile("bench_fold", bytes), Path());
  }
  ~SharedReleaseFile() { fs::remove_all(folder_); }
  SharedReleaseFile(const SharedReleaseFile&) = delete;
  SharedReleaseFile& operator=(const SharedReleaseFile&) = delete;
  // RELEASE.BIN: a name the trailer's list can hold (12 characters at most).
  fs::path Path() const { return folder_ / "RELEASE.BIN"; }
  size_t Bytes() const { return bytes_; }

 private:
  fs::path folder_;
  size_t bytes_;
};

const SharedReleaseFile& ReleaseFileOf(size_t megabytes) {
  static const SharedReleaseFile file(megabytes << 20);
  return file;
}

void BM_VerifyReleaseBlocks(benchmark::State& state) {
  const SharedReleaseFile& file = ReleaseFileOf(static_cast<size_t>(state.range(0)));
  const auto previous = fs::current_path();
  fs::current_path(file.Path().parent_path());
  MountProgramListing(file.Path().filename().string());
  for (auto _ : state) {
    ResetChecksum();
    benchmark::DoNotOptimize(VerifyRelease());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.Bytes()));
  fs::current_path(previous);
  UnmountMemoryFiles();
}
// The release files are read through the POSIX system.
const bool posix_system_installed = (InstallSystem(&ThePosixSystem()), true);

BENCHMARK(BM_VerifyReleaseBlocks)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor for the release check: the same file read with plain pread(2) calls into one buffer of
// `buffer_bytes`, and nothing done with the bytes. The buffer is page-aligned, as the check's block
// is: the kernel copies into a buffer 16 bytes off a page (as a plain allocation of a megabyte is)
// about a fifth slower, and the floor is the fastest plain read.
void PreadAlone(benchmark::State& state, size_t buffer_bytes) {
  const SharedReleaseFile& file = ReleaseFileOf(static_cast<size_t>(state.range(0)));
  const int fd = ::open(file.Path().c_str(), O_RDONLY);
  constexpr size_t kPage = 4096;
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
      static_cast<uint8_t*>(std::aligned_alloc(kPage, buffer_bytes)), &std::free);
  std::memset(buffer.get(), 0, buffer_bytes);
  for (auto _ : state) {
    off_t at = 0;
    for (;;) {
      const ssize_t n = ::pread(fd, buffer.get(), buffer_bytes, at);
      if (n <= 0) break;
      at += n;
    }
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.Bytes()));
  ::close(fd);
}
// 1 MiB reads: the report's floor.
void BM_PreadAlone(benchmark::State& state) { PreadAlone(state, size_t{1} << 20); }
BENCHMARK(BM_PreadAlone)->Arg(256)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Reads of the check's own block size (512 KiB): what the check's reads cost without the fold.
void BM_PreadAloneInTheChecksBlocks(benchmark::State& state) { PreadAlone(state, size_t{512} << 10); }
BENCHMARK(BM_PreadAloneInTheChecksBlocks)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FourByteReadFold(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  const fs::path path = MakeReleaseFile("bench_4byte", bytes);
  for (auto _ : state) {
    FileHandle file = OpenFile(path.string());
    int64_t remaining = FileSize(file);
    ChecksumFold fold;
    uint8_t group[4];
    while (remaining > 4) {
      FileRead(file, group, 4);
      fold.Update(group, 4);
      remaining -= 4;
    }
    if (remaining > 0) {
      FileRead(file, group, static_cast<size_t>(remaining));
      fold.Update(group, static_cast<size_t>(remaining));
    }
    fold.EndFile();
    FileClose(file);
    benchmark::DoNotOptimize(fold.Value());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  fs::remove(path);
}
BENCHMARK(BM_FourByteReadFold)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_FoldInMemory(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)) << 20, 0x5A);
  for (auto _ : state) {
    ChecksumFold fold;
    fold.FoldFile(data.data(), data.size());
    benchmark::DoNotOptimize(fold.Value());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_FoldInMemory)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
