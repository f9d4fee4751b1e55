// The recovery log's writer thread: one queue of work, gathered, written and flushed in order.
#include "storage/recovery_writer.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <utility>

#include "base/path_parts.h"
#include "storage/recovery_format.h"
#include "storage/recovery_rebuild.h"

namespace noruteka {

RecoveryWriter::RecoveryWriter(fs::FileSystem& files, RecoverySlotNames names, std::unique_ptr<fs::File> log,
                               std::chrono::milliseconds gather, std::chrono::milliseconds retry)
    : files_(files), names_(std::move(names)), log_(std::move(log)), gather_(gather), retry_(retry) {
  // A log that goes on builds on the slot's base, if it has one.
  if (log_) {
    goodSize_ = log_->Status().Size;
    const fs::FileStatus base = files_.Status(names_.Base);
    if (base.Type == fs::Kind::Regular) baseId_ = base.Id;
  }
  thread_ = std::thread([this] { Run(); });
}

RecoveryWriter::~RecoveryWriter() { Finish(End::Keep); }

void RecoveryWriter::Push(std::deque<Job>& jobs, Job job) {
  if (job.What == Job::Kind::Start || job.What == Job::Kind::Discard) {
    // The new log holds the whole text, or the log goes: what was queued for the old one is not needed.
    std::erase_if(jobs, [](const Job& queued) {
      return queued.What == Job::Kind::Append || queued.What == Job::Kind::Start ||
             queued.What == Job::Kind::StartAfresh;
    });
  }
  if (job.What == Job::Kind::Append && !jobs.empty() &&
      (jobs.back().What == Job::Kind::Append || jobs.back().What == Job::Kind::Start)) {
    // Bytes queued after others go out with them, at their end.
    jobs.back().Bytes += job.Bytes;
  } else {
    jobs.push_back(std::move(job));
  }
}

void RecoveryWriter::Queue(Job job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (job.What == Job::Kind::Start || job.What == Job::Kind::Discard) needsText_ = false;
    // Bytes for a log that lost some would make a log of a text that never was.
    if (job.What == Job::Kind::Append && needsText_) return;
    Push(jobs_, std::move(job));
  }
  wake_.notify_one();
}

void RecoveryWriter::Requeue(Job failed, std::deque<Job> rest) {
  bool tryAgain = true;
  if (failed.What == Job::Kind::Append) {
    // Bytes that failed to reach the log, perhaps in part: the log is written again, whole, from
    // what of it is known to be on the disk.
    std::string whole(static_cast<std::size_t>(goodSize_), '\0');
    std::size_t got = 0;
    if (log_ && log_->Read(0, std::span<char>(whole), got).Ok() && got == whole.size()) {
      failed = Job{Job::Kind::Start, whole + failed.Bytes, {}, {}, {}};
    } else {
      // Nothing to build the log again from: the whole text must come anew.
      needsText_ = true;
      tryAgain = false;
      const auto isAppend = [](const Job& job) { return job.What == Job::Kind::Append; };
      std::erase_if(rest, isAppend);
      std::erase_if(jobs_, isAppend);
    }
  }
  std::deque<Job> again;
  if (tryAgain) Push(again, std::move(failed));
  for (Job& job : rest) Push(again, std::move(job));
  for (Job& job : jobs_) Push(again, std::move(job));
  jobs_.swap(again);
}

void RecoveryWriter::LinkBase(const PathString& dataFile, const fs::FileStatus& expected,
                              const BytesFingerprint& bytes) {
  Queue(Job{Job::Kind::LinkBase, {}, dataFile, expected, bytes});
}

void RecoveryWriter::Start(std::string content) { Queue(Job{Job::Kind::Start, std::move(content), {}, {}, {}}); }

void RecoveryWriter::Append(std::string_view bytes) { Queue(Job{Job::Kind::Append, std::string(bytes), {}, {}, {}}); }

void RecoveryWriter::StartAfresh(std::string header, const PathString& dataFile) {
  Queue(Job{Job::Kind::StartAfresh, std::move(header), dataFile, {}, {}});
}

void RecoveryWriter::Discard() { Queue(Job{Job::Kind::Discard, {}, {}, {}, {}}); }

void RecoveryWriter::Sync() {
  std::unique_lock<std::mutex> lock(mutex_);
  hurry_ = true;
  wake_.notify_one();
  const std::uint64_t before = attempts_;
  written_.wait(lock,
                [&] { return finished_ || (!busy_ && jobs_.empty()) || (!busy_ && failed_ && attempts_ > before); });
  hurry_ = false;
}

void RecoveryWriter::Finish(End end) noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    finished_ = true;
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  if (end == End::Remove) RemoveLogAndBase();
  log_.reset();
}

void RecoveryWriter::RemoveLogAndBase() noexcept {
  // Only what this run wrote goes: a name that now stands for another file (put there by another
  // program, or by a run that took the slot after its lock file vanished) stays, and so does its base.
  bool removed = false;
  if (log_ && files_.Status(names_.Log).Id == log_->Status().Id) {
    removed = files_.RemoveHeld(names_.Log, *log_).Ok();
  }
  if (log_) log_->Close();
  log_.reset();
  // The log goes first, and for good, before its base: no crash leaves a log without the bytes it
  // builds on.
  if (removed) files_.FlushFolder(FolderOf(names_.Log));
  if (baseId_ && files_.Status(names_.Base).Id == *baseId_) RemoveSlotFile(files_, names_.Base);
  baseId_.reset();
}

fs::Result RecoveryWriter::Replace(std::string_view content) {
  // The new log is held alone from its making, so it is never unheld under the log's name. Windows
  // renames no file open without sharing its deletion: there it is held once it has its name.
  const bool renamesOpenFiles = files_.RenamesOverOpenFiles();
  PathString temporary;
  fs::Result result;
  std::unique_ptr<fs::File> file =
      files_.CreateTemporary(names_.Log, renamesOpenFiles ? fs::Hold::Alone : fs::Hold::Shared, temporary, result);
  if (!file) return result;
  result = file->Append(content);
  if (result.Ok()) result = file->Flush();
  if (result.Ok()) {
    // Windows renames over no open file: the old log's handle goes first (the slot's claim keeps
    // every other run away from the log meanwhile).
    if (!renamesOpenFiles) log_.reset();
    result = files_.Rename(temporary, names_.Log);
  }
  if (!result.Ok()) {
    file.reset();
    files_.Remove(temporary);
    if (!log_) {
      // The old log, whole, is still the one to append to.
      fs::Result reopened;
      log_ = files_.Open(names_.Log, fs::Access::ReadAppend, fs::Hold::Alone, reopened);
    }
    return result;
  }
  // Some file systems (FAT) write a renamed file's place in its new entry only with the file's own
  // metadata: the file is flushed again through its open descriptor after the rename, then the
  // folder, which puts the new name on the disk (and the base's name with it).
  result = file->Flush();
  if (!renamesOpenFiles) {
    file.reset();
    fs::Result reopened;
    file = files_.Open(names_.Log, fs::Access::ReadAppend, fs::Hold::Alone, reopened);
    if (!file) result = reopened;
  }
  log_ = std::move(file);
  if (!result.Ok()) return result;
  return files_.FlushFolder(FolderOf(names_.Log));
}

fs::Result RecoveryWriter::MakeBase(const Job& job) {
  RemoveSlotFile(files_, names_.Base);  // a base of an earlier log
  baseId_.reset();
  baseMissing_ = false;
  if (files_.HardLink(job.DataFile, names_.Base).Ok()) {
    const fs::FileStatus linked = files_.Status(names_.Base);
    if (linked.Id == job.Expected.Id && linked.Size == job.Expected.Size && linked.Modified == job.Expected.Modified) {
      baseId_ = linked.Id;
      return fs::Result::Done();
    }
    // Another program replaced the data file since it was read, or the file system gives a second
    // name an identity of its own: nothing says those are the bytes.
    files_.Remove(names_.Base);
  }
  return CopyBase(job);
}

fs::Result RecoveryWriter::CopyBase(const Job& job) {
  fs::Result result;
  const std::unique_ptr<fs::File> source = files_.Open(job.DataFile, fs::Access::Read, fs::Hold::Shared, result);
  if (!source) {
    baseMissing_ = true;
    return fs::Result::Done();
  }
  // Under the log's temporary names, which the slot's next holder clears when a crash leaves one.
  PathString temporary;
  std::unique_ptr<fs::File> copy = files_.CreateTemporary(names_.Log, fs::Hold::Shared, temporary, result);
  if (!copy) return result;
  const auto abandon = [&](fs::Result why) {
    copy.reset();
    files_.Remove(temporary);
    return why;
  };
  BytesHasher hasher;
  std::string buffer(1 << 20, '\0');
  for (std::uint64_t at = 0;;) {
    std::size_t got = 0;
    if (!source->Read(at, std::span<char>(buffer), got).Ok()) {
      baseMissing_ = true;
      return abandon(fs::Result::Done());
    }
    if (got == 0) break;
    const std::string_view bytes(buffer.data(), got);
    hasher.Add(bytes);
    result = copy->Append(bytes);
    if (!result.Ok()) return abandon(result);
    at += got;
  }
  if (!(hasher.Fingerprint() == job.Fingerprint)) {
    baseMissing_ = true;  // the data file changed since it was read
    return abandon(fs::Result::Done());
  }
  result = copy->Flush();
  if (result.Ok()) result = files_.RenameNew(temporary, names_.Base);
  if (!result.Ok()) return abandon(result);
  // Flushed again after the rename, then its folder, as a new log is.
  result = copy->Flush();
  baseId_ = copy->Status().Id;
  if (result.Ok()) result = files_.FlushFolder(FolderOf(names_.Base));
  return result;
}

fs::Result RecoveryWriter::Rewrite(const Job& job) {
  if (!log_) return fs::Result::Done();
  std::string bytes(static_cast<std::size_t>(goodSize_), '\0');
  std::size_t got = 0;
  if (!log_->Read(0, std::span<char>(bytes), got).Ok() || got != bytes.size()) return fs::Result::Done();
  const std::optional<RecoveryLog> log = ParseRecoveryLog(bytes);
  if (!log || log->Damaged) return fs::Result::Done();
  const std::optional<std::string> text =
      RecoveredTextBytes(files_, RecoveryBaseFiles{names_.Base, job.DataFile}, *log);
  if (!text) return fs::Result::Done();
  std::string content = job.Bytes;
  AppendRecoveryCopy(content, *text);
  const fs::Result result = Replace(content);
  if (!result.Ok()) return result;
  goodSize_ = content.size();
  // The new log is a copy: the base it no longer needs goes, after the log's name is on the disk.
  if (baseId_ && files_.Status(names_.Base).Id == *baseId_) RemoveSlotFile(files_, names_.Base);
  baseId_.reset();
  return fs::Result::Done();
}

fs::Result RecoveryWriter::Do(Job& job) {
  switch (job.What) {
    case Job::Kind::LinkBase: return MakeBase(job);
    case Job::Kind::Start: {
      const fs::Result result = Replace(job.Bytes);
      if (result.Ok()) goodSize_ = job.Bytes.size();
      return result;
    }
    case Job::Kind::Append: {
      if (!log_) return fs::Result{fs::Fault::Other, 0};
      fs::Result result = log_->Append(job.Bytes);
      if (result.Ok()) result = log_->Flush();
      if (result.Ok()) goodSize_ += job.Bytes.size();
      return result;
    }
    case Job::Kind::Discard: RemoveLogAndBase(); return fs::Result::Done();
    case Job::Kind::StartAfresh: return Rewrite(job);
  }
  return fs::Result::Done();
}

void RecoveryWriter::Run() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Edits that come within the gathering time go out with this one: one write, one flush, unless
    // a Sync hurries them. After a failure the next attempt waits a while, unless the end comes.
    if (failed_) {
      wake_.wait_for(lock, retry_, [this] { return stopping_; });
    } else if (!stopping_ && !hurry_) {
      wake_.wait_for(lock, gather_, [this] { return stopping_ || hurry_; });
    }
    std::deque<Job> batch;
    batch.swap(jobs_);
    const bool stop = stopping_;
    // A base is made for a log that builds on it. At the end, with no log and none to start, a base
    // still to make would serve nothing, and would name a data file that a save may have replaced
    // since: it is not made.
    if (stop && !log_ && std::none_of(batch.begin(), batch.end(), [](const Job& job) {
          return job.What == Job::Kind::Start || job.What == Job::Kind::StartAfresh;
        })) {
      std::erase_if(batch, [](const Job& job) { return job.What == Job::Kind::LinkBase; });
    }
    if (!batch.empty()) {
      busy_ = true;
      lock.unlock();
      fs::Result result;
      std::size_t done = 0;
      for (; done < batch.size(); ++done) {
        result = Do(batch[done]);
        if (!result.Ok()) break;
      }
      lock.lock();
      busy_ = false;
      ++attempts_;
      failed_ = !result.Ok();
      if (failed_) {
        Job failed = std::move(batch[done]);
        std::deque<Job> rest(std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(done) + 1),
                             std::make_move_iterator(batch.end()));
        Requeue(std::move(failed), std::move(rest));
      }
    }
    written_.notify_all();
    // At the end, one last attempt: what still fails then stays as the log was.
    if (stop) break;
  }
}

}  // namespace noruteka
