#include "host/http/WorkerPool.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnek::http {

class WorkerPool::Impl {
 public:
  Impl(int workers, std::size_t max_outside_waits) : workers_(workers), max_outside_waits_(max_outside_waits) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < workers; ++i) AddThread();
  }

  void SetHooks(OutsideWaitHooks hooks) { hooks_ = std::move(hooks); }
  const OutsideWaitHooks& Hooks() const { return hooks_; }

  void Post(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    lock.unlock();
    wake_.notify_one();
  }

  void CancelOutsideWaits() {
    std::lock_guard lock(mutex_);
    CancelOutsideWaitsLocked();
  }

  void Stop() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      CancelOutsideWaitsLocked();
      dropped.swap(tasks_);
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

  std::size_t OutsideWaits() const {
    std::lock_guard lock(mutex_);
    return cancels_.size();
  }

  std::uint64_t BeginOutsideWait(std::function<void()> cancel, bool& replaced_worker) {
    std::unique_lock lock(mutex_);
    if (waits_cancelled_) throw OutsideWaitError("the server is stopping");
    if (cancels_.size() >= max_outside_waits_) {
      throw OutsideWaitError(std::to_string(max_outside_waits_) + " outside waits are already under way");
    }
    std::uint64_t id = next_wait_id_++;
    cancels_.emplace(id, std::move(cancel));
    replaced_worker = current_pool == this;
    if (replaced_worker) {
      --running_;
      ++waiting_workers_;
      if (threads_.size() - waiting_workers_ < static_cast<std::size_t>(workers_)) AddThread();
      lock.unlock();
      wake_.notify_one();
    }
    return id;
  }

  void EndOutsideWait(std::uint64_t id, bool replaced_worker) {
    std::lock_guard lock(mutex_);
    cancels_.erase(id);
    if (replaced_worker) {
      ++running_;
      --waiting_workers_;
    }
  }

 private:
  // Callers hold mutex_; each cancel only asks its wait to end, so calling them under the lock keeps a wait from
  // ending (and its owner from going away) while it is being cancelled.
  void CancelOutsideWaitsLocked() {
    waits_cancelled_ = true;
    for (auto& [id, cancel] : cancels_) cancel();
  }

  void AddThread() {
    threads_.emplace_back([this] { Work(); });
  }

  void Work() {
    current_pool = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || (!tasks_.empty() && running_ < workers_); });
      if (stopping_) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
      lock.unlock();
      RunGuarded(task);
      task = nullptr;
      lock.lock();
      --running_;
    }
  }

  // A task's failure must not take a worker away from the pool.
  static void RunGuarded(const std::function<void()>& task) {
    try {
      task();
    } catch (...) {
    }
  }

  static thread_local const Impl* current_pool;

  const int workers_;
  const std::size_t max_outside_waits_;
  OutsideWaitHooks hooks_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  int running_ = 0;
  std::size_t waiting_workers_ = 0;
  bool stopping_ = false;
  bool waits_cancelled_ = false;
  std::uint64_t next_wait_id_ = 0;
  std::map<std::uint64_t, std::function<void()>> cancels_;
};

thread_local const WorkerPool::Impl* WorkerPool::Impl::current_pool = nullptr;

WorkerPool::WorkerPool(int workers, std::size_t max_outside_waits)
    : impl_(std::make_unique<Impl>(workers, max_outside_waits)) {}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::SetOutsideWaitHooks(OutsideWaitHooks hooks) { impl_->SetHooks(std::move(hooks)); }

void WorkerPool::Post(std::function<void()> task) { impl_->Post(std::move(task)); }

void WorkerPool::CancelOutsideWaits() { impl_->CancelOutsideWaits(); }

void WorkerPool::Stop() { impl_->Stop(); }

std::size_t WorkerPool::OutsideWaits() const { return impl_->OutsideWaits(); }

OutsideWait::OutsideWait(WorkerPool& pool, std::function<void()> cancel) : pool_(*pool.impl_) {
  id_ = pool_.BeginOutsideWait(std::move(cancel), replaced_worker_);
  if (pool_.Hooks().on_begin) pool_.Hooks().on_begin();
}

OutsideWait::~OutsideWait() {
  if (pool_.Hooks().on_end) pool_.Hooks().on_end();
  pool_.EndOutsideWait(id_, replaced_worker_);
}

}  // namespace varnek::http
