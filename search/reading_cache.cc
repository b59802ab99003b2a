#include "search/reading_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "search/large_memory.h"
#include "store/atomic_file.h"

namespace kelvanis {

// The file: the magic, the version key (length, bytes), the number of
// records, the record table sorted by key (key high, key low, text offset,
// text length), the length of the texts, the texts, and a hash of all
// that comes before it. Numbers in the machine's own byte order: the file
// is read only where it was written.
namespace {

constexpr char kMagic[8] = {'K', 'L', 'V', 'R', 'D', 'C', '0', '3'};
constexpr size_t kRecordSize = 8 + 8 + 4 + 4;
constexpr uint64_t kHighSeed = 0x6a09e667f3bcc908ull;
constexpr uint64_t kLowSeed = 0xbb67ae8584caa73bull;
constexpr uint64_t kSumSeed = 0x3c6ef372fe94f82bull;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// One step of a hash: `h` takes in the next eight bytes, `word`.
inline void Add(uint64_t& h, uint64_t word, uint64_t seed) {
  h ^= Mix(word + seed);
  h = ((h << 27) | (h >> 37)) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
}

// The 64-bit hashes of `text` with each of `seeds`, eight bytes at a time,
// in one pass: the hashes do not wait for each other.
template <size_t N>
std::array<uint64_t, N> Hash64(std::string_view text, const std::array<uint64_t, N>& seeds) {
  std::array<uint64_t, N> h;
  for (size_t i = 0; i < N; ++i) h[i] = seeds[i] ^ (text.size() * 0x9e3779b97f4a7c15ull);
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    for (size_t i = 0; i < N; ++i) Add(h[i], word, seeds[i]);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, text.data() + at, text.size() - at);
  for (size_t i = 0; i < N; ++i) {
    Add(h[i], tail, seeds[i]);
    h[i] = Mix(h[i]);
  }
  return h;
}

uint64_t Hash64(std::string_view text, uint64_t seed) { return Hash64<1>(text, {seed})[0]; }

// The file's sum, of its bytes given piece by piece: four sums side by
// side, each of every fourth eight bytes, then the bytes left over and the
// length, joined. It tells a damaged file from a whole one, not one made to
// pass for it, so each step is light: a start reads the whole file.
class Summer {
 public:
  void Add(std::string_view piece) {
    size_ += piece.size();
    if (carried_ > 0) {
      const size_t taken = std::min(piece.size(), kBlock - carried_);
      std::memcpy(carry_ + carried_, piece.data(), taken);
      carried_ += taken;
      piece.remove_prefix(taken);
      if (carried_ < kBlock) return;
      Block(carry_);
      carried_ = 0;
    }
    for (; piece.size() >= kBlock; piece.remove_prefix(kBlock)) Block(piece.data());
    std::memcpy(carry_, piece.data(), piece.size());
    carried_ = piece.size();
  }

  uint64_t Finish() const {
    uint64_t sum = Hash64(std::string_view(carry_, carried_), kSumSeed);
    ::kelvanis::Add(sum, size_, kSumSeed);
    for (uint64_t i = 0; i < kLanes; ++i) ::kelvanis::Add(sum, lanes_[i], kSumSeed);
    return Mix(sum);
  }

 private:
  static constexpr uint64_t kLanes = 4;
  static constexpr size_t kBlock = 8 * kLanes;

  void Block(const char* bytes) {
    for (uint64_t i = 0; i < kLanes; ++i) {
      uint64_t word;
      std::memcpy(&word, bytes + 8 * i, 8);
      // Each step is one to one for the lane's state, so one changed word
      // always changes the sum.
      lanes_[i] = (lanes_[i] ^ word) * 0x9e3779b97f4a7c15ull;
      lanes_[i] ^= lanes_[i] >> 29;
    }
  }

  std::array<uint64_t, kLanes> lanes_{kSumSeed, kSumSeed + 1, kSumSeed + 2, kSumSeed + 3};
  char carry_[kBlock];
  size_t carried_ = 0;
  uint64_t size_ = 0;
};

// A file written with its sum kept as it goes.
class SummedWriter {
 public:
  explicit SummedWriter(AtomicFile& file) : file_(file) {}

  void Write(std::string_view bytes) {
    sum_.Add(bytes);
    file_.Append(bytes);
  }

  template <typename T>
  void Put(T value) {
    Write(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
  }

  // Writes the sum.
  void Finish() {
    const uint64_t sum = sum_.Finish();
    file_.Append(std::string_view(reinterpret_cast<const char*>(&sum), sizeof sum));
  }

 private:
  AtomicFile& file_;
  Summer sum_;
};

// Reads exactly `size` bytes of `fd` from `offset` into `to`; false when
// the file holds fewer or cannot be read.
bool ReadAt(int fd, size_t offset, char* to, size_t size) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    offset += static_cast<size_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

template <typename T>
bool Get(std::string_view data, size_t& at, T* value) {
  if (data.size() - at < sizeof(T)) return false;
  std::memcpy(value, data.data() + at, sizeof(T));
  at += sizeof(T);
  return true;
}

}  // namespace

ReadingCache::ReadingCache(std::string path, std::string version_key)
    : path_(std::move(path)),
      version_key_(std::move(version_key)),
      high_seed_(Hash64(version_key_, kHighSeed)),
      low_seed_(Hash64(version_key_, kLowSeed)) {}

CacheKey ReadingCache::KeyOf(std::string_view stored) const {
  const std::array<uint64_t, 2> key = Hash64<2>(stored, {high_seed_, low_seed_});
  return {key[0], key[1]};
}

void ReadingCache::Release() {
  file_.reset();
  data_ = {};
  std::vector<uint32_t>().swap(bucket_start_);
  count_ = table_ = texts_ = 0;
}

bool ReadingCache::Load() {
  const std::function<bool()> whole = Map();
  if (whole && whole()) return true;
  Release();
  return false;
}

std::function<bool()> ReadingCache::Map() {
  Release();
  if (path_.empty()) return {};
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // The file is read into memory of its own, not mapped: a file cut or
  // written over in place (a restore, a sync tool) while it is in use then
  // cannot fault, it only fails its checks. Its header and size are
  // checked first, so that a foreign or oversized file costs no more than
  // the read of its first bytes.
  struct stat file {};
  if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
    const size_t size = static_cast<size_t>(file.st_size);
    try {
      if (SizeIsRight(fd, size)) {
        std::shared_ptr<char> memory(static_cast<char*>(AllocateLarge(size)), &FreeLarge);
        if (ReadAt(fd, 0, memory.get(), size)) file_ = std::move(memory);
      }
    } catch (const std::bad_alloc&) {
      // no memory for it: the cache is done without
    }
  }
  ::close(fd);
  if (!file_ || !CheckShape(std::string_view(file_.get(), static_cast<size_t>(file.st_size)))) {
    Release();
    return {};
  }
  return [file = file_, data = data_] { return SumIsRight(data); };
}

bool ReadingCache::SizeIsRight(int fd, size_t size) const {
  // The magic, the version key, the record count; then, after the record
  // table, the length of the texts; the sum at the end.
  const size_t header = sizeof kMagic + 4 + version_key_.size() + 8;
  if (size < header + 8 + 8) return false;
  std::string bytes(header, '\0');
  if (!ReadAt(fd, 0, bytes.data(), header)) return false;
  uint32_t key_size = 0;
  uint64_t count = 0;
  std::memcpy(&key_size, bytes.data() + sizeof kMagic, 4);
  std::memcpy(&count, bytes.data() + header - 8, 8);
  if (std::string_view(bytes).substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) ||
      key_size != version_key_.size() ||
      std::string_view(bytes).substr(sizeof kMagic + 4, key_size) != version_key_ ||
      count > (size - header) / kRecordSize) {
    return false;
  }
  const size_t table_end = header + count * kRecordSize;
  uint64_t texts_size = 0;
  if (size - table_end < 8 + 8 || !ReadAt(fd, table_end, reinterpret_cast<char*>(&texts_size), 8)) {
    return false;
  }
  return texts_size == size - table_end - 8 - 8;
}

bool ReadingCache::SumIsRight(std::string_view data) {
  if (data.size() < 8) return false;
  const size_t body = data.size() - 8;
  uint64_t sum = 0;
  std::memcpy(&sum, data.data() + body, 8);
  Summer summer;
  summer.Add(data.substr(0, body));
  return sum == summer.Finish();
}

bool ReadingCache::CheckShape(std::string_view data) {
  // Ours, of this version and of a shape that can be read safely.
  if (data.size() < sizeof kMagic + 8) return false;
  const size_t body = data.size() - 8;
  const std::string_view view(data.data(), body);
  if (view.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return false;
  size_t at = sizeof kMagic;
  uint32_t key_size = 0;
  if (!Get(view, at, &key_size) || view.size() - at < key_size ||
      view.substr(at, key_size) != version_key_) {
    return false;
  }
  at += key_size;
  uint64_t count = 0;
  if (!Get(view, at, &count) || count > (view.size() - at) / kRecordSize || count > UINT32_MAX) {
    return false;
  }
  const size_t table = at;
  at += count * kRecordSize;
  uint64_t texts_size = 0;
  if (!Get(view, at, &texts_size) || texts_size != view.size() - at) return false;
  const size_t texts = at;
  CacheKey last{};
  for (size_t i = 0; i < count; ++i) {
    size_t record = table + i * kRecordSize;
    CacheKey key;
    uint32_t offset = 0;
    uint32_t length = 0;
    Get(view, record, &key.high);
    Get(view, record, &key.low);
    Get(view, record, &offset);
    Get(view, record, &length);
    if ((i > 0 && !(last < key)) || offset > texts_size || length > texts_size - offset) {
      return false;
    }
    last = key;
  }
  data_ = data;
  count_ = count;
  table_ = table;
  texts_ = texts;
  // Where each range of keys (by their top bits) starts, so that a lookup
  // meets only a few records.
  bucket_bits_ = 1;
  while (bucket_bits_ < 22 && (size_t{1} << bucket_bits_) < count / 2) ++bucket_bits_;
  bucket_start_.assign((size_t{1} << bucket_bits_) + 1, 0);
  size_t record = 0;
  for (size_t bucket = 0; bucket < (size_t{1} << bucket_bits_); ++bucket) {
    bucket_start_[bucket] = static_cast<uint32_t>(record);
    while (record < count && (KeyAt(record).high >> (64 - bucket_bits_)) == bucket) ++record;
  }
  bucket_start_.back() = static_cast<uint32_t>(count);
  return true;
}

CacheKey ReadingCache::KeyAt(size_t record) const {
  const char* at = data_.data() + table_ + record * kRecordSize;
  CacheKey key;
  std::memcpy(&key.high, at, 8);
  std::memcpy(&key.low, at + 8, 8);
  return key;
}

std::optional<std::string_view> ReadingCache::Find(const CacheKey& key, size_t* record) const {
  if (count_ == 0) return std::nullopt;
  const size_t bucket = key.high >> (64 - bucket_bits_);
  size_t low = bucket_start_[bucket];
  size_t high = bucket_start_[bucket + 1];
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const CacheKey at = KeyAt(middle);
    if (at == key) {
      const char* found = data_.data() + table_ + middle * kRecordSize;
      uint32_t offset = 0;
      uint32_t length = 0;
      std::memcpy(&offset, found + 16, 4);
      std::memcpy(&length, found + 20, 4);
      if (record != nullptr) *record = middle;
      return std::string_view(data_.data() + texts_ + offset, length);
    }
    if (at < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

Status ReadingCache::Save(std::vector<Record> records, mode_t mode) const {
  if (path_.empty()) return Status::Failed("no cache file");
  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return a.key < b.key; });
  records.erase(std::unique(records.begin(), records.end(),
                            [](const Record& a, const Record& b) { return a.key == b.key; }),
                records.end());
  size_t texts_size = 0;
  for (const Record& record : records) texts_size += record.text.size();
  if (texts_size > UINT32_MAX) return Status::Failed(path_ + ": too much text for one cache file");

  // Its owner reads and writes it; others no more than the database.
  const mode_t bits = (mode & 0777) | 0600;
  AtomicFile file(path_, {.new_mode = bits, .mode_limit = bits});
  {
    SummedWriter out(file);
    out.Write(std::string_view(kMagic, sizeof kMagic));
    out.Put(static_cast<uint32_t>(version_key_.size()));
    out.Write(version_key_);
    out.Put(static_cast<uint64_t>(records.size()));
    uint32_t offset = 0;
    for (const Record& record : records) {
      char entry[kRecordSize];
      const auto length = static_cast<uint32_t>(record.text.size());
      std::memcpy(entry, &record.key.high, 8);
      std::memcpy(entry + 8, &record.key.low, 8);
      std::memcpy(entry + 16, &offset, 4);
      std::memcpy(entry + 20, &length, 4);
      out.Write(std::string_view(entry, kRecordSize));
      offset += length;
    }
    out.Put(static_cast<uint64_t>(texts_size));
    for (const Record& record : records) out.Write(record.text);
    out.Finish();
  }
  return file.Commit();
}

}  // namespace kelvanis
