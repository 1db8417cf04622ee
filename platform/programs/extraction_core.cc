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

// The state the reading thread and the workers share. Files are put in
// place in the order they are read, so an extraction that stops has written
// exactly the files before the failure, whatever the threads' timing.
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
        drop(*waiting_.back());
        waiting_.pop_back();
      }
      // Complete files after the failure are not put in place.
      for (auto it = ready_.lower_bound(stop_at_); it != ready_.end(); it = ready_.erase(it)) {
        drop(*it->second);
        it->second->placement.reset();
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

  // Worker: the job's file is complete beside its target. It is put in
  // place once every file read before it is: by this worker now, or later
  // by the worker that completes the files before it. The worker never
  // waits for that, so both cores keep inflating.
  void ready(std::shared_ptr<Job> job) {
    std::unique_lock lock(mutex_);
    if (job->seq >= stop_at_) {
      drop(*job);
      job->placement.reset();
      return;
    }
    ready_.emplace(job->seq, std::move(job));
    if (placing_)
      return;
    placing_ = true;
    for (auto next = ready_.find(placed_); next != ready_.end() && placed_ < stop_at_;
         next = ready_.find(placed_)) {
      std::shared_ptr<Job> turn = std::move(next->second);
      ready_.erase(next);
      lock.unlock();
      std::string why;
      const ZipEntry& e = *turn->entry;
      bool put = turn->placement->commit({e.unix_mtime, e.dos_date, e.dos_time}, &why);
      turn->placement.reset();
      if (!put)
        fail(turn->seq, extraction_failure(kExtractWriteFailure, why));
      lock.lock();
      drop(*turn);
      if (!put)
        break;
      placed_ += 1;
      files_done_ += 1;
    }
    placing_ = false;
    reader_wait_.notify_all();
  }

  // Worker: the job failed or was abandoned.
  void finished(Job& job) {
    {
      std::lock_guard lock(mutex_);
      drop(job);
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
  std::map<size_t, std::shared_ptr<Job>> ready_; // complete, waiting for their turn
  bool placing_ = false;
  size_t held_ = 0;
  size_t made_ = 0, over_ = 0, placed_ = 0;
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
    if (!out && !abandoned) {
      pipeline.ready(std::move(job));
      continue;
    }
    job->placement.reset(); // removes the temporary file
    if (out)
      pipeline.fail(job->seq, std::move(*out));
    pipeline.finished(*job);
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

// The reading thread's pass over the entries.
class Reader {
public:
  Reader(Plan& plan, TailCachedFile& file, ExtractionTarget& target, Pipeline& pipeline,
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
    job->placement = target_.place_file(folder, c.parts.back(), &why);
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
  ExtractionTarget& target_;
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
  if (progress != nullptr)
    progress->begin(label, p->total_bytes, p->total_files);

  Pipeline pipeline;
  std::vector<std::thread> workers;
  try {
    for (unsigned i = worker_count(*p); i > 0; --i)
      workers.emplace_back(work, std::ref(pipeline));
  } catch (const std::system_error&) {
    if (workers.empty()) {
      return extraction_failure(kExtractWriteFailure, "cannot start a thread");
    }
  }
  Reader reader(*p, file, target, pipeline, progress);
  reader.run();
  pipeline.finish(workers, [&] { reader.tick(); });
  if (auto failure = pipeline.failure())
    return *failure;
  reader.tick();
  if (progress != nullptr)
    progress->end();
  return {};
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
