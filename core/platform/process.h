// Who a process is, as other processes that share its folders can tell:
// its id means something only inside the pid namespace and the boot it was
// given in, so the tag a writer puts in its names and entries carries both,
// and its start, beside the id and the host name. Whether the writer of a
// tag is gone is decided from what this process can ask about it (the rules
// themselves are held_files.h's).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace reelwright::platform {

// This process's id in its own pid namespace.
[[nodiscard]] std::uint32_t current_process_id();

// This host's name as tags carry it, read now (a computer may be renamed,
// or given a name by DHCP, while the program runs): dots and anything else
// a file name could trip on become "_", at most 64 characters.
[[nodiscard]] std::string host_name();

// A writer as its tag names it. Tags of earlier versions name only the id
// and the host ("4242@desk"); today's name the id, its start in clock ticks
// since boot, its pid namespace and its boot:
// "4242-81234567-4026531836-5b3b1082@desk".
struct WriterTag {
  std::uint32_t pid = 0;
  // Present together, in today's tags only.
  std::optional<std::uint64_t> start;
  std::uint64_t pid_namespace = 0;
  std::string boot;  // eight hex digits of the boot's id
  std::string host;
};

// The tag that begins at `at` in `text`, and where it ends (`end`, one past
// its last character); none when nothing of either shape begins there.
[[nodiscard]] std::optional<WriterTag> parse_writer_tag(std::string_view text, std::size_t at = 0,
                                                        std::size_t* end = nullptr);
[[nodiscard]] std::string format_writer_tag(const WriterTag& tag);

// This process's tag, made once: a forked child is another process and
// makes its own.
[[nodiscard]] const std::string& this_writer_tag();

// How long ago an entry last changed, in seconds, by the clock of the
// volume it is on (another host's clock may be far from this one's); none
// when that cannot be read.
using AgeOnVolume = std::function<std::optional<std::int64_t>()>;

// What this process knows of the writer of `tag`:
// - this_process: it is this process (the same id, start, namespace, boot);
// - gone: it has surely ended (no such process, a zombie, the id now
//   another process's, or, for a tag of this host's earlier boot, `age`
//   seconds older than this boot);
// - running: it runs;
// - unknown: it cannot be asked (another host, another boot not surely
//   earlier, a pid namespace this one cannot see into).
// `changed`: when its entry last changed (seconds since the Unix epoch, as
// the entry's time says), for earlier versions' tags, which are judged as
// they were: by the id in this namespace, for this host's name. `age` is
// asked only for a tag of another boot.
enum class WriterState : std::uint8_t { this_process, gone, running, unknown };
[[nodiscard]] WriterState writer_state(const WriterTag& tag, std::int64_t changed,
                                       const AgeOnVolume& age);

// When this process started, in seconds since the Unix epoch (to a second);
// 0 when unknown. For what an earlier process with this id left behind.
[[nodiscard]] std::int64_t this_process_start_time();

// When the process `pid` of this namespace started, in seconds since the
// Unix epoch; none when unknown or when this process cannot ask.
[[nodiscard]] std::optional<std::int64_t> process_start_time(std::uint32_t pid);

}  // namespace reelwright::platform
