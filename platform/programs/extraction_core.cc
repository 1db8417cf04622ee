#include "platform/programs/extraction_core.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "install/install_record.h"
#include "platform/programs/zip_entry_rules.h"
#include "platform/programs/zip_format.h"
#include "system/fixed_text.h"
#include "system/win1252.h"

namespace qov {
namespace {

// Compressed data in memory between the reading thread and the workers:
// the chunks not yet inflated, and a share for each file not yet finished
// (which holds an open file or folder handle).
constexpr size_t kBudget = 8u << 20;
constexpr size_t kChunk = 1u << 20;
constexpr size_t kJobShare = 64u << 10;
// The reading thread's read-ahead for local headers and small entries.
constexpr size_t kReadAhead = 256u << 10;
// How a worker hands inflated data to the file.
constexpr size_t kOutput = 256u << 10;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

std::string quoted(const std::string& name) {
  return quoted_name(name);
}

ExtractOutcome damaged(const std::string& detail) {
  return extraction_failure(kExtractDamagedArchive, detail);
}

// The archive's last bytes, read first for the end record, are kept: the
// central directory usually lies in them, and a small archive is read
// only once altogether.
class TailCachedFile {
public:
  explicit TailCachedFile(ArchiveFile& file) : file_(file) {}

  bool load_tail() {
    uint64_t size = file_.size();
    tail_.resize(static_cast<size_t>(std::min<uint64_t>(size, kTailSize)));
    tail_at_ = size - tail_.size();
    return file_.read_at(tail_at_, tail_);
  }
  std::span<const uint8_t> tail() const { return tail_; }
  uint64_t size() const { return file_.size(); }

  bool read_at(uint64_t offset, std::span<uint8_t> data) {
    size_t direct = data.size();
    if (offset + data.size() > tail_at_)
      direct = offset >= tail_at_ ? 0 : static_cast<size_t>(tail_at_ - offset);
    if (direct > 0 && !file_.read_at(offset, data.first(direct)))
      return false;
    if (direct == data.size())
      return true;
    uint64_t from = offset + direct - tail_at_;
    if (from + (data.size() - direct) > tail_.size())
      return false;
    std::memcpy(data.data() + direct, tail_.data() + from, data.size() - direct);
    return true;
  }

private:
  ArchiveFile& file_;
  std::vector<uint8_t> tail_;
  uint64_t tail_at_ = 0;
};

// Reads the entries' region front to back through a read-ahead buffer;
// large reads go straight to their destination.
class InOrderReader {
public:
  InOrderReader(TailCachedFile& file, uint64_t end) : file_(file), end_(end), buffer_(kReadAhead) {}

  uint64_t position() const { return position_; }

  // Moves forward to `offset` (never backward: the caller checks).
  void skip_to(uint64_t offset) {
    if (offset <= buffer_at_ + filled_ && offset >= buffer_at_)
      used_ = static_cast<size_t>(offset - buffer_at_);
    else
      filled_ = used_ = 0, buffer_at_ = offset;
    position_ = offset;
  }

  bool read(std::span<uint8_t> out) {
    if (out.size() > end_ || position_ > end_ - out.size())
      return false;
    while (!out.empty()) {
      if (used_ < filled_) {
        size_t n = std::min(out.size(), filled_ - used_);
        std::memcpy(out.data(), buffer_.data() + used_, n);
        used_ += n, position_ += n;
        out = out.subspan(n);
        continue;
      }
      if (out.size() >= buffer_.size()) {
        if (!file_.read_at(position_, out))
          return false;
        position_ += out.size();
        buffer_at_ = position_, filled_ = used_ = 0;
        return true;
      }
      size_t n = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), end_ - position_));
      if (!file_.read_at(position_, std::span<uint8_t>(buffer_.data(), n)))
        return false;
      buffer_at_ = position_, filled_ = n, used_ = 0;
    }
    return true;
  }

private:
  TailCachedFile& file_;
  uint64_t end_;
  std::vector<uint8_t> buffer_;
  uint64_t buffer_at_ = 0, position_ = 0;
  size_t filled_ = 0, used_ = 0;
};

// One file for the workers: its compressed data arrives in chunks.
struct Job {
  size_t seq = 0; // the files in the order they are read (and put in place)
  const ZipEntry* entry = nullptr;
  const CheckedEntry* checked = nullptr;
  std::unique_ptr<FilePlacement> placement;
  std::deque<std::vector<uint8_t>> chunks;
  bool complete = false; // every chunk has been queued
};

constexpr size_t kNoStop = static_cast<size_t>(-1);

// The state the reading thread and the workers share. A failure stops the
// files read after it; the files before it are still finished, so that the
// reason reported is the first one in archive order whatever the threads'
// timing. Nothing is put in place here: that waits for the whole archive.
class Pipeline {
public:
  // Reading thread: waits until `bytes` more fit the budget (or nothing is
  // held), calling `tick` now and then. False when the extraction stops.
  template <typename Tick> bool reserve(size_t bytes, Tick&& tick) {
    std::unique_lock lock(mutex_);
    while (stop_at_ == kNoStop && held_ > 0 && held_ + bytes > kBudget) {
      lock.unlock();
      tick();
      lock.lock();
      reader_wait_.wait_for(lock, kProgressInterval);
    }
    if (stop_at_ != kNoStop)
      return false;
    held_ += bytes;
    return true;
  }

  // Reading thread: a new file, numbered in reading order; its share of
  // the budget is reserved.
  void add_job(std::shared_ptr<Job> job) {
    {
      std::lock_guard lock(mutex_);
      job->seq = made_++;
      waiting_.push_back(std::move(job));
    }
    worker_wait_.notify_one();
  }

  size_t jobs_made() {
    std::lock_guard lock(mutex_);
    return made_;
  }

  void add_chunk(Job& job, std::vector<uint8_t> chunk, bool last) {
    {
      std::lock_guard lock(mutex_);
      if (!chunk.empty())
        job.chunks.push_back(std::move(chunk));
      job.complete = last;
    }
    worker_wait_.notify_all();
  }

  // Records a failure at the file `seq` (or, from the reading thread,
  // before the next file): that file and the ones after it are abandoned.
  void fail(size_t seq, ExtractOutcome out) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_ || seq < failure_->first)
        failure_ = std::make_pair(seq, std::move(out));
      stop_at_ = std::min(stop_at_, seq);
      while (!waiting_.empty() && waiting_.back()->seq >= stop_at_) {
        std::shared_ptr<Job> job = std::move(waiting_.back());
        waiting_.pop_back();
        drop(*job);
        job->placement.reset(); // never opened
      }
    }
    worker_wait_.notify_all();
    reader_wait_.notify_all();
  }

  bool stopped() {
    std::lock_guard lock(mutex_);
    return stop_at_ != kNoStop;
  }

  // Worker: the next job, or nothing when the work is over.
  std::shared_ptr<Job> next_job() {
    std::unique_lock lock(mutex_);
    worker_wait_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
    if (waiting_.empty())
      return nullptr;
    std::shared_ptr<Job> job = std::move(waiting_.front());
    waiting_.pop_front();
    return job;
  }

  // Worker: the job's next chunk; an empty one when the data is complete;
  // nothing when the job is abandoned.
  std::optional<std::vector<uint8_t>> next_chunk(Job& job) {
    std::unique_lock lock(mutex_);
    worker_wait_.wait(lock,
                      [&] { return job.seq >= stop_at_ || job.complete || !job.chunks.empty(); });
    if (job.seq >= stop_at_)
      return std::nullopt;
    if (job.chunks.empty())
      return std::vector<uint8_t>();
    std::vector<uint8_t> chunk = std::move(job.chunks.front());
    job.chunks.pop_front();
    return chunk;
  }

  void release(size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      held_ -= bytes;
    }
    reader_wait_.notify_all();
  }

  // Worker: the job is over, its file complete (`written`) or not.
  void finished(Job& job, bool written) {
    {
      std::lock_guard lock(mutex_);
      drop(job);
      files_done_ += written;
    }
    reader_wait_.notify_all();
  }

  void wrote(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    bytes_done_ += bytes;
  }

  std::pair<uint64_t, uint64_t> done() {
    std::lock_guard lock(mutex_);
    return {bytes_done_, files_done_};
  }

  // Reading thread, after the last file: waits for the workers to finish,
  // calling `tick`, and ends them.
  template <typename Tick> void finish(std::vector<std::thread>& workers, Tick&& tick) {
    {
      std::unique_lock lock(mutex_);
      closed_ = true;
      worker_wait_.notify_all();
      while (over_ < made_) {
        lock.unlock();
        tick();
        lock.lock();
        reader_wait_.wait_for(lock, kProgressInterval);
      }
    }
    for (std::thread& t : workers)
      t.join();
  }

  std::optional<ExtractOutcome> failure() {
    std::lock_guard lock(mutex_);
    if (!failure_)
      return std::nullopt;
    return failure_->second;
  }

private:
  // Gives back what the job holds of the budget (the lock is held).
  void drop(Job& job) {
    for (const std::vector<uint8_t>& chunk : job.chunks)
      held_ -= chunk.size();
    job.chunks.clear();
    held_ -= kJobShare;
    over_ += 1;
  }

  std::mutex mutex_;
  std::condition_variable worker_wait_, reader_wait_;
  std::deque<std::shared_ptr<Job>> waiting_;
  size_t held_ = 0;
  size_t made_ = 0, over_ = 0;
  size_t stop_at_ = kNoStop;
  bool closed_ = false;
  uint64_t bytes_done_ = 0, files_done_ = 0;
  std::optional<std::pair<size_t, ExtractOutcome>> failure_;
};

// A worker's handling of one file: inflates (or copies) the chunks, checks
// the size and CRC, and writes the file.
class FileWork {
public:
  FileWork(Pipeline& pipeline, Job& job, std::vector<uint8_t>& output)
      : pipeline_(pipeline), job_(job), entry_(*job.entry), output_(output) {}
  ~FileWork() {
    if (inflating_)
      inflateEnd(&z_);
  }

  // Nothing when the file is complete beside its target or was abandoned
  // (*abandoned), else the failure.
  std::optional<ExtractOutcome> run(bool* abandoned) {
    std::string why;
    if (!job_.placement->open(&why))
      return extraction_failure(kExtractWriteFailure, why);
    if (entry_.method == kMethodDeflated) {
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
        return damaged("cannot start inflating " + quoted(job_.checked->name));
      inflating_ = true;
    }
    for (;;) {
      std::optional<std::vector<uint8_t>> chunk = pipeline_.next_chunk(job_);
      if (!chunk) {
        *abandoned = true;
        return std::nullopt;
      }
      if (chunk->empty())
        break;
      std::optional<ExtractOutcome> out = take(*chunk);
      pipeline_.release(chunk->size());
      if (out)
        return out;
    }
    if (inflating_ && !ended_)
      return damaged("the compressed data of " + quoted(job_.checked->name) + " ends too early");
    if (written_ != entry_.uncompressed)
      return damaged(quoted(job_.checked->name) + " is shorter than its size");
    if (crc_ != entry_.crc)
      return damaged("CRC mismatch in " + quoted(job_.checked->name));
    return std::nullopt;
  }

private:
  // Inflates the chunk. Using up the input is not the end: when the output
  // buffer filled, inflate may still hold data (the rest of a match, or the
  // end of the stream), so it is called until it ends the stream or has
  // nothing more to give.
  std::optional<ExtractOutcome> take(std::span<uint8_t> chunk) {
    if (!inflating_)
      return put(chunk);
    z_.next_in = chunk.data();
    z_.avail_in = static_cast<uInt>(chunk.size());
    while (!ended_) {
      z_.next_out = output_.data();
      z_.avail_out = static_cast<uInt>(output_.size());
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return damaged("damaged compressed data in " + quoted(job_.checked->name));
      ended_ = rc == Z_STREAM_END;
      size_t produced = output_.size() - z_.avail_out;
      if (produced > 0)
        if (auto out = put(std::span<const uint8_t>(output_.data(), produced)))
          return out;
      bool output_full = z_.avail_out == 0;
      if (rc == Z_BUF_ERROR || (z_.avail_in == 0 && !output_full))
        break; // needs more input
    }
    return std::nullopt;
  }

  std::optional<ExtractOutcome> put(std::span<const uint8_t> bytes) {
    if (bytes.size() > entry_.uncompressed - written_)
      return damaged(quoted(job_.checked->name) + " holds more bytes than its size");
    written_ += bytes.size();
    crc_ = static_cast<uint32_t>(crc32(crc_, bytes.data(), static_cast<uInt>(bytes.size())));
    std::string why;
    if (!job_.placement->write(bytes, &why))
      return extraction_failure(kExtractWriteFailure, why);
    pipeline_.wrote(bytes.size());
    return std::nullopt;
  }

  Pipeline& pipeline_;
  Job& job_;
  const ZipEntry& entry_;
  std::vector<uint8_t>& output_;
  z_stream z_{};
  bool inflating_ = false, ended_ = false;
  uint64_t written_ = 0;
  uint32_t crc_ = 0;
};

void work(Pipeline& pipeline) {
  std::vector<uint8_t> output(kOutput);
  while (std::shared_ptr<Job> job = pipeline.next_job()) {
    bool abandoned = false;
    std::optional<ExtractOutcome> out = FileWork(pipeline, *job, output).run(&abandoned);
    bool written = !out && !abandoned;
    if (written) {
      // Closed now: the file waits for the rest of the archive without a
      // handle.
      std::string why;
      const ZipEntry& e = *job->entry;
      written = job->placement->finish({e.unix_mtime, e.dos_date, e.dos_time}, &why);
      if (!written)
        out = extraction_failure(kExtractWriteFailure, why);
    }
    job->placement.reset(); // removes the temporary file unless finished
    if (out)
      pipeline.fail(job->seq, std::move(*out));
    pipeline.finished(*job, written);
  }
}

struct Plan {
  std::vector<ZipEntry> entries;
  std::vector<CheckedEntry> checked;
  std::vector<size_t> order; // by local header offset
  uint64_t data_end = 0;     // where the central directory starts
  uint64_t total_bytes = 0, total_files = 0;
};

// Reads and checks the central directory: nothing is written before it
// has been found sound and safe.
std::optional<Plan> plan(TailCachedFile& file, ExtractOutcome* out) {
  std::string damage;
  if (!file.load_tail()) {
    *out = damaged("cannot read the end of the archive");
    return std::nullopt;
  }
  auto directory = find_central_directory(
      file.tail(), file.size(),
      [&](uint64_t at, std::span<uint8_t> data) { return file.read_at(at, data); }, &damage);
  if (!directory) {
    *out = damaged(damage);
    return std::nullopt;
  }
  if (directory->size > kMaxCentralDirectory) {
    *out = damaged("central directory too large");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(directory->size));
  if (!file.read_at(directory->offset, bytes)) {
    *out = damaged("cannot read the central directory");
    return std::nullopt;
  }
  Plan p;
  auto entries = parse_central_directory(bytes, *directory, &damage);
  if (!entries) {
    *out = damaged(damage);
    return std::nullopt;
  }
  p.entries = std::move(*entries);
  p.data_end = directory->offset;
  for (const ZipEntry& e : p.entries) {
    std::string why;
    auto checked = check_entry(e, &why);
    if (!checked) {
      std::string shown = entry_name_utf8(e).value_or(e.name);
      *out = extraction_failure(kExtractUnsafeArchive, quoted(shown) + ": " + why);
      return std::nullopt;
    }
    if (!checked->folder) {
      p.total_bytes += e.uncompressed;
      p.total_files += 1;
    }
    p.checked.push_back(std::move(*checked));
  }
  if (auto collision = names_collide(p.checked)) {
    *out = extraction_failure(kExtractUnsafeArchive, *collision);
    return std::nullopt;
  }
  p.order.resize(p.entries.size());
  for (size_t i = 0; i < p.order.size(); ++i)
    p.order[i] = i;
  std::stable_sort(p.order.begin(), p.order.end(), [&](size_t a, size_t b) {
    return p.entries[a].local_offset < p.entries[b].local_offset;
  });
  for (size_t i = 1; i < p.order.size(); ++i)
    if (p.entries[p.order[i]].local_offset == p.entries[p.order[i - 1]].local_offset) {
      *out = damaged("two entries share their data: " + quoted(p.checked[p.order[i]].name));
      return std::nullopt;
    }
  return p;
}

constexpr const char* kInTheWay = "a file or link of that name is in the way";

// The journal, a file of the destination folder: lines of tab-separated
// fields, names escaped (%, tab, CR, LF).
//   reredodi journal 1
//   F folder parent made name    a folder reached (made: 1 when the
//                                extraction creates it), before it is made
//   C files                      every file is complete beside its target:
//   P folder size crc name       file k, written as kOwnPrefix k ".new"
//   E files                      (the commit ends here)
// Without a whole commit nothing has been put in place: the temporary
// files and the folders made are removed. With it the files are put in
// place, each replaced file first renamed to kOwnPrefix k ".old".
constexpr std::string_view kJournalHeader = "reredodi journal 1\n";

std::string escaped_field(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '%' || ch == '\t' || ch == '\n' || ch == '\r') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(ch));
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> unescaped_field(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size())
      return std::nullopt;
    out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  for (size_t at = 0;;) {
    size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos)
      return out;
    at = tab + 1;
  }
}

std::optional<uint64_t> number_of(std::string_view s) {
  if (s.empty() || s.size() > 20)
    return std::nullopt;
  uint64_t n = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9')
      return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(ch - '0');
  }
  return n;
}

// A name of the journal must be one name inside its folder.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string own_name(size_t k, const char* ending) {
  return std::string(kOwnPrefix) + std::to_string(k) + ending;
}
std::string temp_name(size_t k) {
  return own_name(k, ".new");
}
std::string aside_name(size_t k) {
  return own_name(k, ".old");
}

// One archive's files, from the first write to the last rename: what the
// extraction made, kept in memory and in the journal, and the putting in
// place, its undoing and its recovery after an interruption.
class Transaction {
public:
  using FolderId = ExtractionTarget::FolderId;
  using Found = ExtractionTarget::Found;

  explicit Transaction(ExtractionTarget& target) : target_(target) {
    folders_.push_back({ExtractionTarget::kDestination, 0, "", false, true});
  }

  bool start(std::string* why) { return target_.start_journal(std::string(kJournalHeader), why); }

  // Reading thread: the folder `name` in `parent` (the transaction's
  // numbers), an existing one or a new one.
  bool make_folder(FolderId parent, const std::string& name, FolderId* id, std::string* why) {
    std::string on_disk;
    Found found = target_.find(layer(parent), name, &on_disk);
    if (found == Found::kFile || found == Found::kOther) {
      *why = "cannot create folder " + name + ": " + kInTheWay;
      return false;
    }
    Folder f{0, parent, found == Found::kFolder ? on_disk : name, found == Found::kNothing, true};
    if (!target_.add_to_journal(folder_line(folders_.size(), f), why))
      return false;
    bool ok = f.made ? target_.create_folder(layer(parent), name, &f.layer, why)
                     : target_.open_folder(layer(parent), on_disk, &f.layer, why);
    if (!ok)
      return false;
    folders_.push_back(std::move(f));
    *id = folders_.size() - 1;
    return true;
  }

  // Reading thread: the entry's file in `folder`, to be written beside its
  // target.
  std::unique_ptr<FilePlacement> place_file(FolderId folder, const CheckedEntry& c,
                                            const ZipEntry& e, std::string* why) {
    const std::string& name = c.parts.back();
    std::string on_disk;
    Found found = target_.find(layer(folder), name, &on_disk);
    if (found == Found::kFolder) {
      *why = "file " + name + " would replace a folder";
      return nullptr;
    }
    if (found == Found::kOther) {
      *why = "cannot write " + name + ": " + kInTheWay;
      return nullptr;
    }
    size_t k = files_.size();
    files_.push_back({folder, found == Found::kFile ? on_disk : name, e.uncompressed, e.crc,
                      found == Found::kFile, c.name});
    return target_.write_file(layer(folder), temp_name(k), name);
  }

  // Every file is complete beside its target: puts them in place, or
  // nothing changes.
  ExtractOutcome put_in_place(ExtractionProgress* progress, const std::string& label) {
    if (std::optional<ExtractOutcome> busy = wait_until_free(progress, label)) {
      undo();
      return *busy;
    }
    std::string why;
    if (!target_.add_to_journal(commit_lines(), &why) || !target_.flush(&why)) {
      undo();
      return extraction_failure(kExtractWriteFailure, why);
    }
    committed_ = true;
    if (!apply(&why)) {
      undo();
      return extraction_failure(kExtractWriteFailure, why);
    }
    close_out();
    return {};
  }

  // Undoes everything: the destination holds what it held before. False
  // when something could not be undone (the journal then stays for the
  // next run).
  bool undo() {
    bool ok = true;
    for (size_t k = files_.size(); k-- > 0;) {
      const File& f = files_[k];
      if (!folders_[f.folder].reached)
        continue;
      FolderId at = layer(f.folder);
      std::string temp = temp_name(k), aside = aside_name(k), why;
      if (target_.exists(at, temp)) {
        ok &= target_.remove_file(at, temp);
        if (target_.exists(at, aside))
          ok &= target_.rename(at, aside, f.name, &why);
        continue;
      }
      if (!committed_)
        continue; // never written, or already removed
      // In place: the new file goes, the old one comes back.
      if (target_.exists(at, f.name))
        ok &= target_.remove_file(at, f.name);
      if (target_.exists(at, aside))
        ok &= target_.rename(at, aside, f.name, &why);
    }
    for (const Folder& f : folders_)
      if (f.reached)
        target_.remove_leftovers(f.layer);
    for (size_t i = folders_.size(); i-- > 1;)
      if (folders_[i].made && folders_[folders_[i].parent].reached)
        target_.remove_folder(layer(folders_[i].parent), folders_[i].name);
    if (ok)
      target_.remove_journal();
    return ok;
  }

  // Recovery: reads the journal of an interrupted extraction. False when
  // it is not one of ours (or damaged before its commit's end).
  bool load(const std::string& bytes) {
    if (bytes.compare(0, kJournalHeader.size(), kJournalHeader) != 0)
      return false;
    std::string_view rest = std::string_view(bytes).substr(kJournalHeader.size());
    std::optional<uint64_t> expected;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      if (end == std::string_view::npos)
        break; // a line cut short: the last one was never complete
      std::vector<std::string_view> f = fields_of(rest.substr(0, end));
      rest.remove_prefix(end + 1);
      if (!line(f, &expected))
        return false;
    }
    if (!committed_)
      files_.clear();
    return true;
  }

  // Recovery: finishes the interrupted extraction when every new file is
  // complete, else undoes it; then removes what is left of it.
  bool recover(std::string* why) {
    recovering_ = true;
    for (size_t i = 1; i < folders_.size(); ++i) {
      Folder& f = folders_[i];
      std::string on_disk;
      f.reached = folders_[f.parent].reached &&
                  target_.find(layer(f.parent), f.name, &on_disk) == Found::kFolder &&
                  target_.open_folder(layer(f.parent), on_disk, &f.layer, why);
    }
    if (committed_ && complete() && apply(why)) {
      close_out();
      return true;
    }
    if (!undo()) {
      *why = "an interrupted extraction into the destination cannot be undone";
      return false;
    }
    return true;
  }

private:
  struct Folder {
    FolderId layer;
    size_t parent;
    std::string name; // on disk
    bool made;
    bool reached;
  };
  struct File {
    size_t folder;
    std::string name; // on disk
    uint64_t size;
    uint32_t crc;
    bool replaces;
    std::string shown; // the archive's name
  };

  FolderId layer(size_t folder) const { return folders_[folder].layer; }

  // The files folder by folder (in archive order within each), where the
  // order does not matter: the write layer reaches each folder once.
  std::vector<size_t> by_folder() const {
    std::vector<size_t> order(files_.size());
    for (size_t k = 0; k < order.size(); ++k)
      order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return files_[a].folder < files_[b].folder; });
    return order;
  }

  static std::string folder_line(size_t id, const Folder& f) {
    return "F\t" + std::to_string(id) + "\t" + std::to_string(f.parent) + "\t" +
           (f.made ? "1" : "0") + "\t" + escaped_field(f.name) + "\n";
  }

  std::string commit_lines() const {
    std::string out = "C\t" + std::to_string(files_.size()) + "\n";
    for (const File& f : files_)
      out += "P\t" + std::to_string(f.folder) + "\t" + std::to_string(f.size) + "\t" +
             std::to_string(f.crc) + "\t" + escaped_field(f.name) + "\n";
    return out + "E\t" + std::to_string(files_.size()) + "\n";
  }

  // One line of the journal.
  bool line(const std::vector<std::string_view>& f, std::optional<uint64_t>* expected) {
    if (f[0] == "F" && f.size() == 5 && !*expected) {
      auto id = number_of(f[1]), parent = number_of(f[2]);
      auto name = unescaped_field(f[4]);
      if (!id || *id != folders_.size() || !parent || *parent >= *id || !name ||
          !plain_name(*name) || (f[3] != "0" && f[3] != "1"))
        return false;
      folders_.push_back({0, static_cast<size_t>(*parent), *name, f[3] == "1", false});
      return true;
    }
    if (f[0] == "C" && f.size() == 2 && !*expected) {
      *expected = number_of(f[1]);
      return expected->has_value();
    }
    if (f[0] == "P" && f.size() == 5 && *expected && !committed_) {
      auto folder = number_of(f[1]), size = number_of(f[2]), crc = number_of(f[3]);
      auto name = unescaped_field(f[4]);
      if (!folder || *folder >= folders_.size() || !size || !crc || *crc > 0xffffffffu || !name ||
          !plain_name(*name))
        return false;
      files_.push_back(
          {static_cast<size_t>(*folder), *name, *size, static_cast<uint32_t>(*crc), false, *name});
      return true;
    }
    if (f[0] == "E" && f.size() == 2 && *expected && !committed_) {
      committed_ = number_of(f[1]) == *expected && files_.size() == **expected;
      return committed_;
    }
    return false;
  }

  // Whether every new file of a committed journal is whole: its size and
  // CRC, beside its target or already in place.
  bool complete() {
    for (size_t k = 0; k < files_.size(); ++k) {
      const File& f = files_[k];
      if (!folders_[f.folder].reached)
        return false;
      FolderId at = layer(f.folder);
      std::string temp = temp_name(k);
      const std::string& name = target_.exists(at, temp) ? temp : f.name;
      uint64_t size = 0;
      uint32_t crc = 0;
      if (!target_.checksum(at, name, &size, &crc) || size != f.size || crc != f.crc)
        return false;
    }
    return true;
  }

  // The files in place in archive order, each replaced file moved aside
  // first. Recovering, a file already in place is passed over.
  bool apply(std::string* why) {
    for (size_t k = 0; k < files_.size(); ++k) {
      const File& f = files_[k];
      FolderId at = layer(f.folder);
      std::string temp = temp_name(k), aside = aside_name(k);
      bool replaces = f.replaces;
      if (recovering_) {
        if (!target_.exists(at, temp))
          continue;
        replaces = target_.exists(at, f.name) && !target_.exists(at, aside);
      }
      if (replaces && !target_.rename(at, f.name, aside, why))
        return false;
      if (!target_.rename(at, temp, f.name, why))
        return false;
    }
    return true;
  }

  // After the last rename: the set-aside files and the journal go.
  void close_out() {
    for (size_t k : by_folder()) {
      const File& f = files_[k];
      std::string aside = aside_name(k);
      if (recovering_ ? target_.exists(layer(f.folder), aside) : f.replaces)
        target_.remove_file(layer(f.folder), aside);
    }
    if (recovering_)
      for (const Folder& f : folders_)
        target_.remove_leftovers(f.layer);
    target_.remove_journal();
  }

  // Before anything is replaced: the files held by another program. The
  // progress sink may ask the person to close it and check again.
  std::optional<ExtractOutcome> wait_until_free(ExtractionProgress* progress,
                                                const std::string& label) {
    for (;;) {
      std::vector<size_t> held;
      for (size_t k : by_folder())
        if (files_[k].replaces && target_.in_use(layer(files_[k].folder), files_[k].name))
          held.push_back(k);
      std::sort(held.begin(), held.end()); // named in archive order
      // Shown to the person as reasons show names: escaped, so that a
      // crafted name cannot drive the terminal or forge the question.
      std::vector<std::string> busy;
      for (size_t k : held)
        busy.push_back(escaped_text(files_[k].shown));
      if (busy.empty())
        return std::nullopt;
      if (progress != nullptr && progress->retry_in_use(label, busy))
        continue;
      std::string detail = "in use: " + quoted(busy.front());
      if (busy.size() > 1)
        detail += " and " + std::to_string(busy.size() - 1) + " more";
      return extraction_failure(kExtractWriteFailure, detail);
    }
  }

  ExtractionTarget& target_;
  std::vector<Folder> folders_;
  std::vector<File> files_;
  bool committed_ = false;
  bool recovering_ = false;
};

// The reading thread's pass over the entries.
class Reader {
public:
  Reader(Plan& plan, TailCachedFile& file, Transaction& target, Pipeline& pipeline,
         ExtractionProgress* progress)
      : plan_(plan), in_(file, plan.data_end), target_(target), pipeline_(pipeline),
        progress_(progress) {}

  void run() {
    for (size_t k = 0; k < plan_.order.size() && !pipeline_.stopped(); ++k) {
      size_t i = plan_.order[k];
      uint64_t next = k + 1 < plan_.order.size() ? plan_.entries[plan_.order[k + 1]].local_offset
                                                 : plan_.data_end;
      if (auto failure = entry(i, next))
        pipeline_.fail(pipeline_.jobs_made(), std::move(*failure));
      tick();
    }
  }

  void tick() {
    if (progress_ == nullptr)
      return;
    auto done = pipeline_.done();
    if (done != shown_) {
      shown_ = done;
      progress_->advance(done.first, done.second);
    }
  }

private:
  std::optional<ExtractOutcome> entry(size_t i, uint64_t next) {
    const ZipEntry& e = plan_.entries[i];
    const CheckedEntry& c = plan_.checked[i];
    if (e.local_offset < in_.position())
      return damaged("the data of two entries overlap at " + quoted(c.name));
    in_.skip_to(e.local_offset);
    uint64_t data_at = 0;
    if (auto failure = local_header(e, c, next, &data_at))
      return failure;
    std::string why;
    ExtractionTarget::FolderId folder = ExtractionTarget::kDestination;
    size_t depth = c.folder ? c.parts.size() : c.parts.size() - 1;
    if (!folders(c, depth, &folder, &why))
      return extraction_failure(kExtractWriteFailure, why);
    if (c.folder)
      return std::nullopt; // a folder's data, if any, is not read
    auto job = std::make_shared<Job>();
    job->entry = &e;
    job->checked = &c;
    job->placement = target_.place_file(folder, c, e, &why);
    if (!job->placement)
      return extraction_failure(kExtractWriteFailure, why);
    if (!pipeline_.reserve(kJobShare, [&] { tick(); }))
      return std::nullopt;
    pipeline_.add_job(job);
    return data(*job, e, c);
  }

  std::optional<ExtractOutcome> local_header(const ZipEntry& e, const CheckedEntry& c,
                                             uint64_t next, uint64_t* data_at) {
    std::vector<uint8_t> header(kLocalHeaderSize);
    auto tail = in_.read(header) ? local_header_tail(header) : std::nullopt;
    if (!tail || e.local_offset + kLocalHeaderSize + *tail > next)
      return damaged("damaged local header of " + quoted(c.name));
    header.resize(kLocalHeaderSize + *tail);
    if (!in_.read(std::span<uint8_t>(header).subspan(kLocalHeaderSize)))
      return damaged("damaged local header of " + quoted(c.name));
    std::string disagreement = local_header_disagreement(header, e);
    if (!disagreement.empty())
      return damaged(quoted(c.name) + ": " + disagreement + " than the central directory");
    *data_at = in_.position();
    if (e.compressed > next - *data_at)
      return damaged("the data of " + quoted(c.name) + " runs into the next entry");
    return std::nullopt;
  }

  // Each folder is made once and then found by its parent and folded name:
  // the memory and time grow with the names' length, not its square.
  bool folders(const CheckedEntry& c, size_t depth, ExtractionTarget::FolderId* id,
               std::string* why) {
    for (size_t d = 0; d < depth; ++d) {
      auto [it, fresh] = folder_ids_.try_emplace({*id, fold_name(c.parts[d])}, 0);
      if (!fresh) {
        *id = it->second;
        continue;
      }
      if (!target_.make_folder(*id, c.parts[d], id, why)) {
        folder_ids_.erase(it);
        return false;
      }
      it->second = *id;
    }
    return true;
  }

  std::optional<ExtractOutcome> data(Job& job, const ZipEntry& e, const CheckedEntry& c) {
    uint64_t left = e.compressed;
    do {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
      if (!pipeline_.reserve(n, [&] { tick(); }))
        return std::nullopt;
      std::vector<uint8_t> chunk(n);
      if (!in_.read(chunk)) {
        pipeline_.release(n);
        pipeline_.fail(job.seq, damaged("cannot read the data of " + quoted(c.name)));
        return std::nullopt;
      }
      left -= n;
      pipeline_.add_chunk(job, std::move(chunk), left == 0);
      tick();
    } while (left > 0);
    return std::nullopt;
  }

  Plan& plan_;
  InOrderReader in_;
  Transaction& target_;
  Pipeline& pipeline_;
  ExtractionProgress* progress_;
  // (parent, folded name) -> the folder.
  std::map<std::pair<ExtractionTarget::FolderId, std::string>, ExtractionTarget::FolderId>
      folder_ids_;
  std::pair<uint64_t, uint64_t> shown_{0, 0};
};

unsigned worker_count(const Plan& p) {
  unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  return static_cast<unsigned>(std::min<uint64_t>(cores, std::max<uint64_t>(1, p.total_files)));
}

} // namespace

ExtractOutcome extraction_failure(int32_t code, const std::string& detail) {
  static const char* const kKinds[] = {"",
                                       "missing archive",
                                       "damaged archive",
                                       "unsafe archive",
                                       "write failure",
                                       "destination unreachable",
                                       "unknown function"};
  bool known = code > 0 && code < static_cast<int32_t>(std::size(kKinds));
  // Names are escaped where a reason quotes them; this catches the rest
  // (a write layer's message naming a file), so no reason carries a raw
  // control character.
  return {code, std::string(known ? kKinds[code] : "failure") + ": " + escaped_text(detail)};
}

bool recover_extraction(ExtractionTarget& target, std::string* why) {
  std::string journal;
  if (!target.read_journal(&journal))
    return true;
  Transaction interrupted(target);
  if (!interrupted.load(journal)) {
    // Not a journal this extraction wrote: only our own files go.
    target.remove_leftovers(ExtractionTarget::kDestination);
    target.remove_journal();
    return true;
  }
  return interrupted.recover(why);
}

std::vector<std::string>
extraction_destinations(const std::function<std::optional<std::string>(const std::string&)>& read) {
  // The register's records, each with the installation's folder, space-padded.
  constexpr size_t kFolderAt = install_record::kFolder.offset;
  constexpr size_t kFolderSize = install_record::kFolder.size;
  std::vector<std::string> out = {"c:\\"};
  for (const char* family : {"mf", "rm"}) {
    std::optional<std::string> bytes = read(std::string("c:\\qovexe") + family + "\\qovinst.dir");
    std::string_view rest = bytes ? std::string_view(*bytes) : std::string_view();
    while (!rest.empty()) {
      size_t end = std::min(rest.find('\n'), rest.size());
      std::string_view record = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (record.size() <= kFolderAt)
        continue;
      std::string folder(record.substr(kFolderAt, kFolderSize));
      folder.erase(folder.find_last_not_of(" \r") + 1);
      if (!folder.empty() && std::find(out.begin(), out.end(), folder) == out.end())
        out.push_back(folder);
    }
  }
  return out;
}

namespace {

std::string megabytes(uint64_t bytes, bool up) {
  constexpr uint64_t kMB = 1u << 20;
  return std::to_string(bytes / kMB + (up && bytes % kMB != 0));
}

// The new files stand beside the old ones until the archive is in place:
// they must all fit the volume's free space together.
std::optional<ExtractOutcome> room_for(ExtractionTarget& target, const Plan& p) {
  uint64_t free = 0;
  std::string volume;
  if (p.total_bytes == 0 || !target.free_space(&free, &volume) || p.total_bytes <= free)
    return std::nullopt;
  return extraction_failure(kExtractWriteFailure,
                            "disk full: needs " + megabytes(p.total_bytes, true) + " MB, " +
                                megabytes(free, false) + " MB free on " + volume);
}

ExtractOutcome write_files(Plan& p, TailCachedFile& file, Transaction& transaction,
                           ExtractionProgress* progress) {
  Pipeline pipeline;
  std::vector<std::thread> workers;
  try {
    for (unsigned i = worker_count(p); i > 0; --i)
      workers.emplace_back(work, std::ref(pipeline));
  } catch (const std::system_error&) {
    if (workers.empty())
      return extraction_failure(kExtractWriteFailure, "cannot start a thread");
  }
  Reader reader(p, file, transaction, pipeline, progress);
  reader.run();
  pipeline.finish(workers, [&] { reader.tick(); });
  if (auto failure = pipeline.failure())
    return *failure;
  reader.tick();
  return {};
}

} // namespace

ExtractOutcome extract_archive(ArchiveFile& archive, ExtractionTarget& target,
                               ExtractionProgress* progress, const std::string& label) {
  TailCachedFile file(archive);
  ExtractOutcome out;
  std::optional<Plan> p = plan(file, &out);
  if (!p)
    return out;
  std::string why;
  if (!target.open_destination(&why))
    return extraction_failure(kExtractWriteFailure, why);
  if (!recover_extraction(target, &why))
    return extraction_failure(kExtractWriteFailure, why);
  if (auto full = room_for(target, *p)) {
    target.unmake_destination();
    return *full;
  }
  Transaction transaction(target);
  if (!transaction.start(&why)) {
    target.unmake_destination();
    return extraction_failure(kExtractWriteFailure, why);
  }
  if (progress != nullptr)
    progress->begin(label, p->total_bytes, p->total_files);
  out = write_files(*p, file, transaction, progress);
  if (out.code == kExtractOk)
    out = transaction.put_in_place(progress, label);
  else
    transaction.undo();
  if (out.code != kExtractOk) {
    target.unmake_destination();
    return out;
  }
  if (progress != nullptr)
    progress->end();
  return {};
}

void recover_interrupted_extractions(ExtractionHost& host) {
  auto read = [&](const std::string& name) { return host.read_file(name); };
  for (const std::string& destination : extraction_destinations(read)) {
    std::unique_ptr<ExtractionTarget> target = host.interrupted(destination);
    std::string why;
    if (target && !(target->open_destination(&why) && recover_extraction(*target, &why)))
      std::fprintf(stderr, "REREDODI: %s: %s\n", utf8_from_w1252(destination).c_str(), why.c_str());
  }
}

ExtractOutcome Reredodi::run(const ExtractionBlock& block, const std::string& archive) {
  if (std::memcmp(block.function, "UNZ", 3) != 0) {
    std::string function = utf8_from_w1252(std::string_view(block.function, 3));
    return extraction_failure(kExtractUnknownFunction, quoted(function));
  }
  ExtractOutcome out;
  std::unique_ptr<ArchiveFile> file = host_.open_archive(archive, &out);
  if (!file)
    return out;
  std::string destination = name_of(block.destination);
  std::unique_ptr<ExtractionTarget> target = host_.destination(destination, &out);
  if (!target)
    return out;
  return extract_archive(*file, *target, progress_, archive);
}

int32_t Reredodi::extract(ExtractionBlock& block, std::string* error) {
  std::string archive = name_of(block.archive);
  ExtractOutcome out = run(block, archive);
  if (out.code == kExtractOk) {
    error->clear();
    return kExtractOk;
  }
  std::string shown = utf8_from_w1252(archive);
  std::fprintf(stderr, "REREDODI: %s: %s\n", shown.c_str(), out.reason.c_str());
  *error = w1252(out.reason);
  if (progress_ != nullptr)
    progress_->failure(archive, out.reason);
  return out.code;
}

} // namespace qov
