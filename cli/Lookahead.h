// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morvanta::cli {

// Work on a list done ahead of its turn by other threads, and taken in the
// list's order by the thread that owns it, which alone acts on the results.
// At most `window` results are held at once, so memory is bounded by the
// window, not by the list. `work(k, worker, result)` fills the result of
// item k on the thread numbered `worker`; it must not throw.
template <class Result>
class Lookahead {
 public:
  using Work = std::function<void(std::size_t, std::size_t, Result&)>;

  Lookahead(std::size_t count, std::size_t workers, std::size_t window, Work work)
      : count_(count), window_(window), slots_(window), work_(std::move(work)) {
    // As many as the system gives: a thread it refuses (no memory, a
    // limit on processes) only leaves more for the others.
    try {
      threads_.reserve(workers);
    } catch (const std::exception&) {
      return;
    }
    for (std::size_t w = 0; w < workers; ++w) {
      try {
        threads_.emplace_back([this, w] { Serve(w); });
      } catch (const std::exception&) {
        break;
      }
    }
  }

  // Whether any worker started; without one, `Next` would wait forever.
  bool Working() const { return !threads_.empty(); }

  // Waits for the workers that are busy, and starts nothing new.
  ~Lookahead() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    free_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  Lookahead(const Lookahead&) = delete;
  Lookahead& operator=(const Lookahead&) = delete;

  // The result of the next item in order, once ready; until `Done`, it is
  // the caller's alone.
  Result& Next() {
    Slot& slot = slots_[head_ % window_];
    std::unique_lock lock(mutex_);
    ownerWaits_ = true;
    ready_.wait(lock, [&slot] { return slot.ready; });
    ownerWaits_ = false;
    return slot.result;
  }

  // Finished with the result `Next` gave; its memory is freed.
  void Done() {
    Slot& slot = slots_[head_ % window_];
    slot.result = Result{};
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      slot.ready = false;
      ++head_;
      wake = idle_ > 0;
    }
    if (wake) {
      free_.notify_one();
    }
  }

 private:
  struct Slot {
    Result result{};
    bool ready = false;
  };

  // Items are taken a few at a time, and the owner woken once for them:
  // a small file takes less time than a thread's wake-up.
  void Serve(std::size_t worker) {
    for (;;) {
      std::size_t first = 0;
      std::size_t end = 0;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        free_.wait(lock, [this] { return stop_ || next_ >= count_ || next_ < head_ + window_; });
        --idle_;
        if (stop_ || next_ >= count_) {
          return;
        }
        first = next_;
        end = std::min({count_, head_ + window_, first + kBatch});
        next_ = end;
      }
      bool wake = false;
      for (std::size_t k = first; k < end; ++k) {
        // Item k - window was taken and freed, so the slot is this worker's.
        Slot& slot = slots_[k % window_];
        work_(k, worker, slot.result);
        const std::lock_guard lock(mutex_);
        slot.ready = true;
        wake = wake || (ownerWaits_ && head_ >= first && head_ <= k);
      }
      if (wake) {
        ready_.notify_one();
      }
    }
  }

  static constexpr std::size_t kBatch = 4;

  const std::size_t count_;
  const std::size_t window_;
  std::vector<Slot> slots_;
  Work work_;
  std::mutex mutex_;
  std::condition_variable ready_;  // the owner's item is ready
  std::condition_variable free_;   // a slot is free for a worker
  std::size_t next_ = 0;           // the next item a worker takes
  std::size_t head_ = 0;           // the next item the owner takes
  std::size_t idle_ = 0;           // workers waiting for a slot
  bool ownerWaits_ = false;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace morvanta::cli
