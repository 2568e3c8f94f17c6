#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace varnek::http {

class OutsideWaitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A task given to the pool, as its poster follows it.
class PoolTask {
 public:
  using Clock = std::chrono::steady_clock;

  PoolTask() : posted_(Clock::now()) {}

  // The time since the task was posted, its waits on outside services left out.
  Clock::duration CountedTime(Clock::time_point now) const;
  bool WaitingOutside() const;

 private:
  friend class WorkerPool;
  friend class OutsideWait;
  enum class State { kQueued, kRunning, kCompleted, kAbandoned };

  void BeginOutside(Clock::time_point now);
  void EndOutside(Clock::time_point now);

  const Clock::time_point posted_;
  mutable std::mutex timing_mutex_;
  Clock::duration outside_total_{};
  std::optional<Clock::time_point> outside_since_;
  // Guarded by the pool's mutex.
  State state_ = State::kQueued;
  bool needs_place_ = false;
  bool holds_place_ = false;
  bool outside_ = false;
};

// Runs handlers on at most `workers` threads at once, and at most `run_places` of the tasks that need a run place
// (0: as many as there are workers); a task that needs none never waits behind those that do. A worker that waits on
// an outside service (see OutsideWait) stops counting and gives its place back: a substitute thread takes its turn
// for the length of the wait, so slow outside services cannot starve every other request. A task its poster gives
// up on (Abandon) keeps its thread, which no longer counts either. Threads are bounded by workers +
// max_outside_waits and end in Stop().
class WorkerPool {
 public:
  WorkerPool(int workers, std::size_t max_outside_waits, int run_places = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Dropped once Stop() has begun (the task then never runs).
  std::shared_ptr<PoolTask> Post(std::function<void()> task, bool needs_place = false);

  // Gives up on a task: a queued one never runs; a running one gives its place back and stops counting, and
  // CompleteCurrentTask tells it that its result is no longer wanted. False when the task had completed already.
  bool Abandon(PoolTask& task);

  // Called by a task when its result is ready: true while its poster still wants it (it was not abandoned), and from
  // then on Abandon fails. True on a thread outside any pool.
  static bool CompleteCurrentTask();

  // Ends every outside wait under way at once and refuses new ones.
  void CancelOutsideWaits();

  // Cancels outside waits, drops queued tasks, waits for running ones and joins every thread. Never call it from a
  // task of this pool.
  void Stop();

  std::size_t OutsideWaits() const;

  struct Load {
    std::size_t running = 0;  // tasks on a counted worker (waiting outside or given up on: not counted)
    std::size_t waiting_for_place = 0;
    std::size_t outside_waits = 0;
  };
  Load CurrentLoad() const;

 private:
  friend class OutsideWait;
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Marks the calling thread as waiting on an outside service while alive. On a thread of the pool, a substitute
// worker runs queued handlers meanwhile and the task's run place is lent to them; on any thread, the pool's Stop()
// can cancel the wait.
class OutsideWait {
 public:
  // `cancel` may be called from another thread while the wait lasts; it must only ask the wait to end, without
  // blocking. Throws OutsideWaitError when the pool is stopping or max_outside_waits are already under way.
  OutsideWait(WorkerPool& pool, std::function<void()> cancel);
  ~OutsideWait();
  OutsideWait(const OutsideWait&) = delete;
  OutsideWait& operator=(const OutsideWait&) = delete;

 private:
  WorkerPool::Impl& pool_;
  std::uint64_t id_;
  bool replaced_worker_;
};

}  // namespace varnek::http
