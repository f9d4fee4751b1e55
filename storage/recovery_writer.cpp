// The recovery file's writer thread.
#include "storage/recovery_writer.h"

#include <utility>

namespace noruteka {

RecoveryWriter::RecoveryWriter(std::unique_ptr<RecoveryFile> file, std::chrono::milliseconds gather)
    : file_(std::move(file)), gather_(gather), thread_([this] { Run(); }) {}

RecoveryWriter::~RecoveryWriter() { Finish(false); }

void RecoveryWriter::Append(std::string_view bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || stopping_) return;
    // Bytes queued after a replacement go out with it, at its end.
    (replacing_ ? replacement_ : appends_) += bytes;
  }
  wake_.notify_one();
}

void RecoveryWriter::Replace(std::string content) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || stopping_) return;
    replacement_ = std::move(content);
    replacing_ = true;
    appends_.clear();
  }
  wake_.notify_one();
}

void RecoveryWriter::Finish(bool remove) noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    finished_ = true;
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  if (remove) file_->Remove();
}

void RecoveryWriter::WaitUntilWritten() {
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait(lock, [this] { return failed_ || (!busy_ && !replacing_ && appends_.empty()); });
}

bool RecoveryWriter::Failed() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void RecoveryWriter::Run() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  std::string replacement;
  std::string appends;
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || replacing_ || !appends_.empty(); });
    // Edits that come within the gathering time go out with this one: one write, one flush.
    if (!stopping_) wake_.wait_for(lock, gather_, [this] { return stopping_; });
    const bool replace = replacing_;
    replacement.swap(replacement_);
    appends.swap(appends_);
    replacing_ = false;
    const bool stop = stopping_;
    if (failed_ || (!replace && appends.empty())) {
      if (stop) break;
      continue;
    }
    busy_ = true;
    lock.unlock();
    int error = 0;
    if (replace) {
      error = file_->Replace(replacement);
    } else {
      error = file_->Write(appends);
      if (error == 0) error = file_->Flush();
    }
    replacement.clear();
    appends.clear();
    lock.lock();
    busy_ = false;
    if (error != 0) failed_ = true;
    written_.notify_all();
    if (stop && !replacing_ && appends_.empty()) break;
  }
  busy_ = false;
  written_.notify_all();
}

}  // namespace noruteka
