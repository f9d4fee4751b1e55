// The recovery file's writer thread: appends and flushes what the program's thread queues, never making it wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "storage/recovery_file.h"

namespace noruteka {

// Owns the recovery file and one thread that does nothing but write it. The program's thread
// queues bytes (Append) or a whole new content (Replace) and returns at once; the thread gathers
// what arrives within `gather`, writes it in one go and flushes it to the disk, so an edit is on
// the disk within about gather plus one write. The first failure (a full disk, an I/O error, a
// folder gone) stops all writing for good: no retry loop, no message; the program goes on.
//   RecoveryWriter writer(std::move(file));
//   writer.Replace(headerAndCopy);   // the log starts afresh
//   writer.Append(record);           // each edit
//   writer.Finish(true);             // the memo is safe in its data file: the log goes
class RecoveryWriter {
public:
  static constexpr std::chrono::milliseconds kGather{200};
  explicit RecoveryWriter(std::unique_ptr<RecoveryFile> file, std::chrono::milliseconds gather = kGather);
  // Finish(false) when not finished before.
  ~RecoveryWriter();
  RecoveryWriter(const RecoveryWriter&) = delete;
  RecoveryWriter& operator=(const RecoveryWriter&) = delete;

  // Queues bytes to append.
  void Append(std::string_view bytes);
  // Queues a whole new content; what was queued before and not yet written is dropped with it.
  void Replace(std::string content);
  // Writes what is queued, stops the thread and, when remove, removes the file. Later calls do
  // nothing.
  void Finish(bool remove) noexcept;
  // Waits until everything queued so far is on the disk, or writing stopped (for tests and benchmarks).
  void WaitUntilWritten();
  // Whether a write, a flush or a replacement failed.
  bool Failed() const;

private:
  void Run() noexcept;

  std::unique_ptr<RecoveryFile> file_;
  const std::chrono::milliseconds gather_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;     // something was queued, or the end came
  std::condition_variable written_;  // a batch went to the disk
  std::string appends_;              // queued bytes to append
  std::string replacement_;          // a queued new content, with the bytes queued after it
  bool replacing_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  bool busy_ = false;  // the thread writes a batch taken from the queue
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace noruteka
