// The recovery log's writer thread: starts, appends to, flushes and removes the log that the program's thread queues,
// never making it wait. Internal to storage.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "storage/bytes_fingerprint.h"
#include "storage/file_system.h"
#include "storage/recovery_settings.h"
#include "storage/recovery_slot.h"

namespace noruteka {

// Owns one slot's log on the disk and one thread that does nothing but write it. The program's
// thread queues work and returns at once; the thread gathers what arrives within `gather`,
// writes it in one go and flushes it, so an edit is on the disk within about gather plus one
// write. A failure (a full disk, an I/O error, a folder gone) loses nothing queued: the log is
// written afresh, whole (what was on the disk of it, then what failed and all that came since),
// every `retry` until that succeeds, and the program goes on meanwhile. Only a log whose bytes can
// no longer be read back needs its whole text again (NeedsText).
//   RecoveryWriter writer(files, claim.Names(), nullptr, gather);
//   writer.LinkBase(dataFile, loaded, bytes);  // a second name of the data file's bytes, for a log built on them
//   writer.Start(headerAndCopy);        // the log starts afresh
//   writer.Append(record);              // each edit
//   writer.Sync();                      // everything queued is on the disk
//   writer.Finish(RecoveryWriter::End::Remove);  // the memo is safe in its data file: the log goes
class RecoveryWriter {
public:
  // log: the slot's log, open for appending and held alone, when the run goes on with a log
  // already there; null when it starts one. Every log it writes is held alone as long as it is
  // open, so that no other run (nor a copy of the earlier version) takes it for an ended run's.
  RecoveryWriter(fs::FileSystem& files, RecoverySlotNames names, std::unique_ptr<fs::File> log,
                 std::chrono::milliseconds gather, std::chrono::milliseconds retry = kRetryAfter);
  // A failed write is tried again this long after: a disk that frees again has the log whole
  // within a second.
  static constexpr std::chrono::milliseconds kRetryAfter = RecoverySettings{}.RetryAfter;
  // Finish(End::Keep) when not finished before.
  ~RecoveryWriter();
  RecoveryWriter(const RecoveryWriter&) = delete;
  RecoveryWriter& operator=(const RecoveryWriter&) = delete;

  // Gives the data file's bytes a second name, the slot's base, unless the file at dataFile is no
  // longer the one described by expected (its identity, size and time): a log can then build on
  // those bytes after the data file was replaced. Where no trustworthy second name can be made (no
  // hard links, or a link that names a file of its own identity, as sshfs gives it), the base is
  // a copy of the data file's bytes, checked against their fingerprint. When neither can be had,
  // BaseMissing says so. A copy that fails for want of room is tried again as any write is.
  void LinkBase(const PathString& dataFile, const fs::FileStatus& expected, const BytesFingerprint& bytes);
  // The last base asked for could not be kept: a log built on the data file would lose its base
  // to the next replacement of the data file. Any thread may ask.
  bool BaseMissing() const noexcept { return baseMissing_.load(); }
  // A whole new log: written to a temporary file, flushed, then renamed over the log and its
  // folder flushed, so that a crash leaves the old log or the new one, never a half-written one.
  // What was queued before and not yet written is dropped with it.
  void Start(std::string content);
  // Bytes to append (after a Start still queued: at its end).
  void Append(std::string_view bytes);
  // The log starts afresh as header and a copy of the text it describes now, rebuilt here on the
  // writer's thread from the log and the base it builds on (found as dataFile when the slot's
  // base is gone); the base then goes. Bytes appended after it go to the new log. A log that
  // cannot be rebuilt stays as it is.
  void StartAfresh(std::string header, const PathString& dataFile);
  // The log and its base go (the data file holds the memo now); what was queued goes with them.
  // Only a log this writer wrote goes, and a base it made or went on with.
  void Discard();
  // Writes what is queued now, without gathering, and waits until it is on the disk or an attempt
  // to write it failed.
  void Sync();
  // The log lost bytes that cannot be written again from what it holds (its file could not be
  // read back): the next Start must hold the whole text. Any thread may ask.
  bool NeedsText() const noexcept { return needsText_.load(); }
  enum class End { Keep, Remove };
  // Writes what is queued and stops the thread; with End::Remove the log and its base go too.
  // Later calls do nothing.
  void Finish(End end) noexcept;

private:
  struct Job {
    enum class Kind { LinkBase, Start, Append, Discard, StartAfresh } What;
    std::string Bytes;
    PathString DataFile;
    fs::FileStatus Expected;
    BytesFingerprint Fingerprint;
  };
  void Queue(Job job);
  // Puts a job at the end of jobs, by the queue's rules: a start drops what it replaces, and bytes
  // to append go out with those before them.
  static void Push(std::deque<Job>& jobs, Job job);
  // After job failed: it, and the jobs after it, go back before what was queued since, an append
  // turned into a whole new log.
  void Requeue(Job failed, std::deque<Job> rest);
  void Run() noexcept;
  fs::Result Do(Job& job);
  fs::Result Replace(std::string_view content);
  fs::Result MakeBase(const Job& job);
  fs::Result Rewrite(const Job& job);
  // The base as a copy of the data file's bytes: failed for want of room (tried again), or done
  // (with baseMissing_ set when the bytes were not those the log builds on).
  fs::Result CopyBase(const Job& job);
  void RemoveLogAndBase() noexcept;

  fs::FileSystem& files_;
  const RecoverySlotNames names_;
  std::unique_ptr<fs::File> log_;     // held alone; the thread's alone once it runs
  std::optional<fs::FileId> baseId_;  // the slot's base, where this run made it or goes on with it
  const std::chrono::milliseconds gather_;
  const std::chrono::milliseconds retry_;
  std::uint64_t goodSize_ = 0;  // the log's bytes known to be on the disk
  std::mutex mutex_;
  std::condition_variable wake_;     // something was queued, or the end came
  std::condition_variable written_;  // a batch went to the disk
  std::deque<Job> jobs_;
  bool hurry_ = false;  // Sync waits: no gathering
  bool stopping_ = false;
  bool failed_ = false;         // the last attempt failed: the next one waits retry_
  std::uint64_t attempts_ = 0;  // batches tried, for Sync
  std::atomic<bool> needsText_{false};
  std::atomic<bool> baseMissing_{false};
  bool busy_ = false;  // the thread works on a batch taken from the queue
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace noruteka
