#include "core/sfv/checksum.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <utility>

#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"
#include "core/platform/file_io.h"
#include "core/sfv/crc32.h"

namespace reelwright::sfv {
namespace {

// Below this size a helper thread costs more than it saves.
constexpr std::uint64_t kSideBySideMinSize = 1 << 20;

std::string hex(std::span<const unsigned char> bytes, const char* digits) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

std::string crc_text(std::uint32_t crc) {
  const unsigned char be[4] = {
      static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
      static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
  return hex(be, "0123456789ABCDEF");
}

// One EVP digest; move-only owner of its context.
class Digest {
 public:
  explicit Digest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) {
    ok_ = ctx_ != nullptr && md != nullptr && EVP_DigestInit_ex(ctx_.get(), md, nullptr) == 1;
  }
  void update(std::span<const std::byte> data) {
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) == 1;
  }
  // Lower-case hexadecimal; empty when the library failed somewhere.
  std::string finish() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), out, &len) != 1) return {};
    return hex(std::span(out, len), "0123456789abcdef");
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
  bool ok_ = false;
};

// The digest implementations, fetched once: an implicit fetch per
// computation costs a provider lookup each time. Immutable once built.
const EVP_MD* md5_md() {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}
const EVP_MD* sha1_md() {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}

Result<platform::FileHandle> open_input(std::string_view path) {
  // Only regular files, opened without blocking: a pipe would hang the job
  // or hash as empty, and a device such as /dev/zero never ends.
  auto file = platform::open_file(path, {.regular_only = true, .sequential = true});
  if (!file) return fail(file.error().text());
  return std::move(*file);
}

// Fills `buffer` with the next block; 0 at the end of the file.
Result<std::size_t> read_block(const platform::FileHandle& file, std::span<std::byte> buffer) {
  auto n = platform::read_some(file, buffer);
  if (!n) return fail(n.error().text());
  return *n;
}

std::unique_ptr<std::byte[]> block_buffer() {
  return std::make_unique_for_overwrite<std::byte[]>(kChecksumBlockSize);
}

// Runs digest work on a second thread over the blocks the reading thread
// fills, so reading and hashing overlap. A few blocks of slack between the
// two keep either from stalling the other at every block: handing one block
// over and back each time costs a wake-up per 64 KiB, and on a busy machine
// far more.
class SideHasher {
 public:
  static constexpr std::uint32_t kSlots = 16;
  using Work = std::function<void(std::span<const std::byte>)>;

  explicit SideHasher(Work work)
      : work_(std::move(work)),
        ring_(
            std::make_unique_for_overwrite<std::byte[]>(std::size_t{kSlots} * kChecksumBlockSize)) {
    thread_ = std::thread([this] { run(); });
  }
  SideHasher(const SideHasher&) = delete;
  SideHasher& operator=(const SideHasher&) = delete;
  ~SideHasher() {
    acquire();
    publish(0);  // an empty block tells the thread to stop
    thread_.join();
  }

  // The buffer for the next block, once the side thread is done with it.
  std::span<std::byte> acquire() {
    const std::uint32_t next = filled_.load(std::memory_order_relaxed);
    for (;;) {
      const std::uint32_t consumed = consumed_.load(std::memory_order_acquire);
      if (next - consumed < kSlots) break;
      consumed_.wait(consumed, std::memory_order_acquire);
    }
    return slot(next);
  }

  // Hands the block just filled (`size` bytes of the acquired buffer) over.
  void publish(std::size_t size) {
    const std::uint32_t next = filled_.load(std::memory_order_relaxed);
    sizes_[next % kSlots] = size;
    filled_.store(next + 1, std::memory_order_release);
    filled_.notify_one();
  }

 private:
  std::span<std::byte> slot(std::uint32_t index) {
    return {ring_.get() + std::size_t{index % kSlots} * kChecksumBlockSize, kChecksumBlockSize};
  }

  void run() {
    for (std::uint32_t index = 0;; ++index) {
      for (;;) {
        const std::uint32_t filled = filled_.load(std::memory_order_acquire);
        if (filled != index) break;
        filled_.wait(filled, std::memory_order_acquire);
      }
      const std::size_t size = sizes_[index % kSlots];
      if (size == 0) return;
      work_(slot(index).first(size));
      consumed_.store(index + 1, std::memory_order_release);
      consumed_.notify_one();
    }
  }

  Work work_;
  std::unique_ptr<std::byte[]> ring_;
  std::size_t sizes_[kSlots] = {};
  std::atomic<std::uint32_t> filled_{0};
  std::atomic<std::uint32_t> consumed_{0};
  std::thread thread_;
};

// Asked only once a first block came back full: a small file, most of a
// folder of subtitles and samples, pays no look at its size.
bool worth_a_side_thread(const platform::FileHandle& file) {
  const auto info = platform::opened_metadata(file);
  return info && info->size >= kSideBySideMinSize;
}

std::unique_ptr<SideHasher> side_hasher(SideHasher::Work work) {
  try {
    return std::make_unique<SideHasher>(std::move(work));
  } catch (const std::exception&) {
    return nullptr;  // no thread or ring to be had: hash on this thread
  }
}

}  // namespace

Result<std::string> compute_checksum(std::string_view path, ChecksumKind kind) {
  auto file = open_input(path);
  if (!file) return std::unexpected(file.error());
  auto buffer = block_buffer();
  const std::span<std::byte> block(buffer.get(), kChecksumBlockSize);

  std::uint32_t crc = 0;
  Digest digest(kind == ChecksumKind::Md5 ? md5_md() : sha1_md());
  Status read_status;
  {
    // MD5 and SHA-1 are slower than reading: hash on a second thread while
    // this one reads. CRC-32 outruns the reads, so it stays here.
    std::unique_ptr<SideHasher> side;
    if (kind != ChecksumKind::Crc32 && worth_a_side_thread(*file))
      side = side_hasher([&digest](std::span<const std::byte> data) { digest.update(data); });
    for (;;) {
      const std::span<std::byte> into = side ? side->acquire() : block;
      auto n = read_block(*file, into);
      if (!n) {
        read_status = std::unexpected(n.error());
        break;
      }
      if (*n == 0) break;
      if (side) {
        side->publish(*n);
      } else if (kind == ChecksumKind::Crc32) {
        crc = crc32_extend(crc, into.first(*n));
      } else {
        digest.update(into.first(*n));
      }
    }
  }
  if (!read_status) return std::unexpected(read_status.error());
  if (kind == ChecksumKind::Crc32) return crc_text(crc);
  std::string text = digest.finish();
  if (text.empty()) return fail("the digest library failed");
  return text;
}

Result<AllChecksums> compute_all_checksums(std::string_view path) {
  auto file = open_input(path);
  if (!file) return std::unexpected(file.error());
  auto buffer = block_buffer();
  const std::span<std::byte> block(buffer.get(), kChecksumBlockSize);

  Digest md5(md5_md());
  Digest sha1(sha1_md());
  std::uint32_t crc = 0;
  // The first block is read before any helper is thought of.
  auto first = read_block(*file, block);
  if (!first) return std::unexpected(first.error());
  md5.update(block.first(*first));
  sha1.update(block.first(*first));
  crc = crc32_extend(crc, block.first(*first));
  Status read_status;
  // A short block may still be followed by more (a read may stop early on
  // a network volume): read on to the end either way.
  if (*first > 0) {
    // Declared after the digests they feed, so they are joined before those
    // go. With both side threads this one only reads and copies, and the
    // whole costs about as much as MD5 alone; with one, MD5 runs here.
    std::unique_ptr<SideHasher> side;
    std::unique_ptr<SideHasher> md5_side;
    if (*first == kChecksumBlockSize && worth_a_side_thread(*file)) {
      side = side_hasher([&sha1, &crc](std::span<const std::byte> data) {
        sha1.update(data);
        crc = crc32_extend(crc, data);
      });
      if (side)
        md5_side = side_hasher([&md5](std::span<const std::byte> data) { md5.update(data); });
    }
    for (;;) {
      const std::span<std::byte> into = side ? side->acquire() : block;
      auto n = read_block(*file, into);
      if (!n) {
        read_status = std::unexpected(n.error());
        break;
      }
      if (*n == 0) break;
      const auto data = into.first(*n);
      if (md5_side) {
        std::memcpy(md5_side->acquire().data(), data.data(), data.size());
        md5_side->publish(*n);
        side->publish(*n);
      } else if (side) {
        side->publish(*n);
        md5.update(data);
      } else {
        md5.update(data);
        sha1.update(data);
        crc = crc32_extend(crc, data);
      }
    }
  }
  if (!read_status) return std::unexpected(read_status.error());
  AllChecksums out{crc_text(crc), md5.finish(), sha1.finish()};
  if (out.md5.empty() || out.sha1.empty()) return fail("the digest library failed");
  return out;
}

}  // namespace reelwright::sfv
