// SPDX-License-Identifier: GPL-3.0-or-later
// A scan's blocks read ahead on a thread of their own: while the intro uses one block, the next ones are
// read into the others (three blocks in turn). The thread is started for one scan and joined at its end,
// and takes no signals, which stay with the thread that runs the intro.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/posix/posix_system.h"

namespace {

// Whether the process may run on more than one processor: on one, reading ahead only takes turns.
bool SeveralProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

class ThreadReadAhead final : public FileReadAhead {
 public:
  ThreadReadAhead(PosixSystem& system, int64_t handle, int64_t position, int64_t count, size_t block_bytes)
      : system_(system), handle_(handle), position_(position), left_(count) {
    for (Block& block : blocks_) block.bytes.resize(block_bytes);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);  // the thread starts with every signal blocked
    reader_ = std::thread([this] { Read(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~ThreadReadAhead() override {
    stop_.store(true);
    { std::lock_guard lock(mutex_); }
    woken_.notify_all();
    reader_.join();
  }
  ThreadReadAhead(const ThreadReadAhead&) = delete;
  ThreadReadAhead& operator=(const ThreadReadAhead&) = delete;

  int64_t Next(const uint8_t** bytes, int* error) override {
    if (holding_ != nullptr) {  // the block handed over last time is free again
      const bool last = holding_->last;
      Set(*holding_, kEmpty);
      holding_ = nullptr;
      if (last) return 0;
    }
    Block& block = blocks_[taken_++ % kBlocks];
    AwaitState(block, kFull);
    if (block.length < 0) {
      *error = block.error;
      return -1;
    }
    holding_ = &block;
    *bytes = block.bytes.data();
    return block.length;
  }

 private:
  static constexpr size_t kBlocks = 3;
  static constexpr int kSpins = 1 << 14;
  static constexpr int kEmpty = 0;
  static constexpr int kFull = 1;
  struct Block {
    std::vector<uint8_t> bytes;
    int64_t length = 0;  // the bytes read, or -1 after an error
    int error = 0;
    bool last = false;  // nothing is read after this block
    std::atomic<int> state{kEmpty};
  };

  // A block takes microseconds to read or to use: its state is looked at a while before the thread sleeps
  // until the other says the state has changed (or, for the reader, that it is to stop).
  void AwaitState(const Block& block, int state) {
    for (int i = 0; i < kSpins; ++i)
      if (block.state.load() == state || stop_.load()) return;
    sleepers_.fetch_add(1);
    {
      std::unique_lock lock(mutex_);
      woken_.wait(lock, [&] { return block.state.load() == state || stop_.load(); });
    }
    sleepers_.fetch_sub(1);
  }
  // A sleeper either sees the new state when it looks under the lock or is woken after it.
  void Set(Block& block, int state) {
    block.state.store(state);
    if (sleepers_.load() == 0) return;
    { std::lock_guard lock(mutex_); }
    woken_.notify_all();
  }

  // Fills the blocks in turn until count bytes are read, the file ends or a read fails.
  void Read() {
    for (uint64_t next = 0;; ++next) {
      Block& block = blocks_[next % kBlocks];
      AwaitState(block, kEmpty);
      if (stop_.load()) return;
      // The block is the reader's alone until it is marked full.
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(block.bytes.size())));
      size_t done = 0;
      block.length = 0;
      block.error = 0;
      while (done < want) {
        const int64_t n =
            system_.ReadFileAt(handle_, position_, block.bytes.data() + done, want - done, &block.error);
        if (n < 0) {
          block.length = -1;
          break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
        position_ += n;
      }
      left_ -= static_cast<int64_t>(done);
      if (block.length == 0) block.length = static_cast<int64_t>(done);
      block.last = block.length < 0 || done < want || left_ == 0;
      const bool last = block.last;
      Set(block, kFull);
      if (last) return;
    }
  }

  PosixSystem& system_;
  const int64_t handle_;
  int64_t position_;  // the reader's alone
  int64_t left_;      // the reader's alone
  Block blocks_[kBlocks];
  uint64_t taken_ = 0;        // the intro's alone
  Block* holding_ = nullptr;  // the intro's alone: the block it is using
  std::atomic<bool> stop_{false};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;  // only for sleeping
  std::condition_variable woken_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<FileReadAhead> PosixSystem::ReadAhead(int64_t handle, int64_t position, int64_t count,
                                                      size_t block_bytes) {
  static const bool several = SeveralProcessors();
  if (!several) return nullptr;
  return std::make_unique<ThreadReadAhead>(*this, handle, position, count, block_bytes);
}
