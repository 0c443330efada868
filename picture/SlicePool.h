#pragma once
// Runs the slices of one piece of work side by side, one thread a core: the
// caller's thread takes slices too, and the workers sleep between runs, so
// a standing picture costs nothing.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TSlicePool {
 public:
  // The pool the transition view draws its frames with.
  static TSlicePool& Shared();

  explicit TSlicePool(int32_t threads);
  ~TSlicePool();
  TSlicePool(const TSlicePool&) = delete;
  TSlicePool& operator=(const TSlicePool&) = delete;

  // Threads that take slices, the caller's included.
  int32_t Threads() const { return int32_t(Workers.size()) + 1; }
  // Calls work(i) for every i in 0..count-1, spread over the threads, and
  // returns when all calls have returned. Runs from several threads take
  // turns.
  void Run(int32_t count, const std::function<void(int32_t)>& work);

 private:
  void WorkerLoop();
  // Takes and does slices of the current run until none are left.
  void TakeSlices(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> Workers;
  std::mutex Turn;  // one run at a time
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Done;
  const std::function<void(int32_t)>* Work = nullptr;
  int32_t Count = 0;
  int32_t Next = 0;
  int32_t Unfinished = 0;
  bool Stopping = false;
};
