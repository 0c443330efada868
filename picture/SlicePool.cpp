/*
 * Shares out slice numbers from one counter between the calling thread and sleeping workers. Run
 * publishes the job under Lock and wakes the workers; each thread draws from Next, and Run returns
 * once Unfinished reaches zero.
 */
#include "SlicePool.h"

#include <algorithm>

TSlicePool& TSlicePool::Shared() {
  static TSlicePool pool(int32_t(std::max(1u, std::thread::hardware_concurrency())));
  return pool;
}

TSlicePool::TSlicePool(int32_t threads) {
  for (int32_t i = 1; i < threads; ++i) Workers.emplace_back(&TSlicePool::WorkerLoop, this);
}

TSlicePool::~TSlicePool() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Stopping = true;
  }
  Wake.notify_all();
  for (std::thread& worker : Workers) worker.join();
}

void TSlicePool::TakeSlices(std::unique_lock<std::mutex>& lock) {
  while (Work && Next < Count) {
    const int32_t slice = Next++;
    const std::function<void(int32_t)>& work = *Work;
    // Unlocked while working, so that slices can overlap; the counters are touched only with the
    // lock held.
    lock.unlock();
    work(slice);
    lock.lock();
    if (--Unfinished == 0) Done.notify_all();
  }
}

void TSlicePool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    Wake.wait(lock, [this] { return Stopping || (Work && Next < Count); });
    if (Stopping) return;
    TakeSlices(lock);
  }
}

void TSlicePool::Run(int32_t count, const std::function<void(int32_t)>& work) {
  if (count <= 0) return;
  if (count == 1 || Workers.empty()) {
    for (int32_t i = 0; i < count; ++i) work(i);
    return;
  }
  const std::lock_guard<std::mutex> turn(Turn);
  std::unique_lock<std::mutex> lock(Lock);
  Work = &work;
  Count = count;
  Next = 0;
  Unfinished = count;
  Wake.notify_all();
  TakeSlices(lock);
  // No slices left to take does not mean all are done: workers may still be using the caller's
  // function through Work.
  Done.wait(lock, [this] { return Unfinished == 0; });
  Work = nullptr;
}
