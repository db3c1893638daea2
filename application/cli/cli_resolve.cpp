#include "application/cli/cli_resolve.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/format/unicode_text.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/path_text.h"

namespace reelwright::cli {
namespace {

using format::NamingBindings;

// Every name a file can be bound under.
enum Name : unsigned {
  kName,
  kExt,
  kVf,
  kResolution,
  kSource,
  kVc,
  kVideoCodec,
  kAc,
  kAudioCodec,
  kGroup,
  kReleaseGroup,
  kN,
  kS00e00,
  kSeason,
  kEpisode,
  kShowName,
  kSeasonNumber,
  kEpisodeNumber,
  kT,
  kEpisodeName,
  kAirdate,
  kMovieName,
  kY,
  kYear,
  kNameCount
};
constexpr std::string_view kNames[kNameCount] = {"name",
                                                 "ext",
                                                 "vf",
                                                 "resolution",
                                                 "source",
                                                 "vc",
                                                 "video codec",
                                                 "ac",
                                                 "audio codec",
                                                 "group",
                                                 "release group",
                                                 "n",
                                                 "s00e00",
                                                 "season",
                                                 "episode",
                                                 "show name",
                                                 "season number",
                                                 "episode number",
                                                 "t",
                                                 "episode name",
                                                 "airdate",
                                                 "movie name",
                                                 "y",
                                                 "year"};

using NameSet = std::uint32_t;
static_assert(kNameCount <= 32);
constexpr NameSet bit(Name name) { return NameSet{1} << name; }
constexpr NameSet kAllNames = (NameSet{1} << kNameCount) - 1;
// What the release tags, the TV guess (and its listing) and the movie guess
// (and its catalogue entry) give.
constexpr NameSet kTagNames = bit(kVf) | bit(kResolution) | bit(kSource) | bit(kVc) |
                              bit(kVideoCodec) | bit(kAc) | bit(kAudioCodec) | bit(kGroup) |
                              bit(kReleaseGroup);
constexpr NameSet kEpisodeNames = bit(kN) | bit(kS00e00) | bit(kSeason) | bit(kEpisode) |
                                  bit(kShowName) | bit(kSeasonNumber) | bit(kEpisodeNumber) |
                                  bit(kT) | bit(kEpisodeName) | bit(kAirdate);
constexpr NameSet kMovieNames = bit(kN) | bit(kMovieName) | bit(kY) | bit(kYear) | bit(kAirdate);

// The bindings of one file after another in one map, only those of the
// names the run's scheme reads (`wanted`): a binding it never reads cannot
// change its text. A name bound again for the next file keeps its entry and
// only takes the new value, so a run makes map entries once rather than for
// every file; a name the next file does not get is removed when that file is
// done.
class FileBindings {
 public:
  explicit FileBindings(NameSet wanted = kAllNames) : wanted_(wanted) { map_.reserve(kNameCount); }

  // Whether any of `names` is to be bound.
  [[nodiscard]] bool wants(NameSet names) const { return (wanted_ & names) != 0; }

  // Starts the next file.
  void begin() { bound_ = 0; }

  // Binds `name` to the text `value`, when the scheme reads it.
  template <class Text>
  void set(Name name, Text&& value) {
    if (!wants(bit(name))) return;
    bound_ |= bit(name);
    if (format::Value* slot = slots_[name]) {
      // The text the slot holds from the file before takes the new one in
      // its own room: no new string, and none to free, for each file.
      if (slot->is(format::Kind::Text)) {
        slot->as_text() = std::forward<Text>(value);
      } else {
        *slot = format::Value(std::string(std::forward<Text>(value)));
      }
      return;
    }
    // Entries stay where they are while the map grows, so the slot stays good.
    slots_[name] = &map_.emplace(std::string(kNames[name]),
                                 format::Value(std::string(std::forward<Text>(value))))
                        .first->second;
    present_ |= bit(name);
  }
  // The same for a text made only when the scheme reads it.
  template <class Make>
  void make(Name name, Make&& text) {
    if (wants(bit(name))) set(name, text());
  }

  // Ends the file: the map holds exactly the names bound since begin().
  const NamingBindings& finish() {
    for (NameSet stale = present_ & ~bound_; stale != 0; stale &= stale - 1) {
      const auto name = static_cast<unsigned>(std::countr_zero(stale));
      map_.erase(std::string(kNames[name]));
      slots_[name] = nullptr;
    }
    present_ &= bound_;
    return map_;
  }

  NamingBindings take() {
    finish();
    slots_ = {};
    present_ = 0;
    return std::move(map_);
  }

 private:
  NamingBindings map_;
  std::array<format::Value*, kNameCount> slots_{};
  NameSet wanted_;
  NameSet bound_ = 0;
  NameSet present_ = 0;  // the names with an entry in the map
};

// The names of ours that `scheme` reads.
NameSet names_read_by(const format::CompiledScheme& scheme) {
  const format::SchemeBindingNames read = format::scheme_binding_names(scheme);
  NameSet out = 0;
  for (unsigned name = 0; name < kNameCount; ++name)
    if (read.reads(kNames[name])) out |= NameSet{1} << name;
  return out;
}

// A file name's extension as bound, into `out`: fully lower-cased; "" when
// none. An ASCII one (nearly every one) is lowered in place: it is its own
// text, and full lower-casing maps only A-Z there.
void bound_extension(const platform::FileNameParts& parts, std::string& out) {
  out.clear();
  if (!parts.extension) return;
  const std::string_view ext = *parts.extension;
  if (std::any_of(ext.begin(), ext.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    out = format::to_lower_full(platform::utf8_lossy(ext));
    return;
  }
  out.assign(ext);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The stem and extension of a file name.
FileNameSplit split_name(std::string_view name) {
  const platform::FileNameParts parts = platform::split_file_name(name);
  FileNameSplit split{platform::utf8_lossy(parts.stem), {}};
  bound_extension(parts, split.ext);
  return split;
}

// The first `count` characters (code points) of `text`.
std::string first_characters(const std::string& text, std::size_t count) {
  return text.substr(0, format::scalar_offset(text, count));
}

// Inserts each present tag under its binding names.
void bind_release_info(FileBindings& bindings, const matching::ReleaseInfo& info) {
  const auto put = [&](const std::optional<std::string>& tag, Name first,
                       std::optional<Name> second) {
    if (!tag) return;
    bindings.set(first, *tag);
    if (second) bindings.set(*second, *tag);
  };
  put(info.resolution, kVf, kResolution);
  put(info.source, kSource, std::nullopt);
  put(info.videoCodec, kVc, kVideoCodec);
  put(info.audioCodec, kAc, kAudioCodec);
  put(info.group, kGroup, kReleaseGroup);
}

void bind_episode(FileBindings& bindings, const matching::EpisodeGuess& guess,
                  const CliLookups& lookups) {
  bindings.set(kN, guess.seriesName);
  bindings.make(kS00e00, [&] { return matching::format_s00e00(guess); });
  bindings.make(kSeason, [&] { return std::to_string(guess.season); });
  bindings.make(kEpisode, [&] { return std::to_string(guess.episode); });
  bindings.set(kShowName, guess.seriesName);
  bindings.make(kSeasonNumber, [&] { return std::to_string(guess.season); });
  bindings.make(kEpisodeNumber, [&] { return fmt::format("{:02}", guess.episode); });
  if (!lookups.episode) return;
  const auto found = lookups.episode(guess.seriesName, guess.season, guess.episode);
  if (!found) return;
  bindings.set(kN, found->series_name);
  bindings.set(kT, found->title);
  bindings.set(kShowName, found->series_name);
  bindings.set(kEpisodeName, found->title);
  if (found->air_date) bindings.set(kAirdate, *found->air_date);
}

void bind_movie(FileBindings& bindings, const matching::MovieGuess& guess,
                const CliLookups& lookups) {
  bindings.set(kN, guess.title);
  bindings.set(kMovieName, guess.title);
  if (guess.year) {
    bindings.make(kY, [&] { return std::to_string(*guess.year); });
    bindings.make(kYear, [&] { return std::to_string(*guess.year); });
  }
  if (!lookups.movie) return;
  const auto found = lookups.movie(guess.title, guess.year);
  if (!found) return;
  bindings.set(kN, found->title);
  bindings.set(kMovieName, found->title);
  if (!found->release_date) return;
  bindings.set(kAirdate, *found->release_date);
  // A guessed year is never replaced by the catalogue's.
  if (!guess.year) {
    const std::string year = first_characters(*found->release_date, 4);
    bindings.set(kY, year);
    bindings.set(kYear, year);
  }
}

// Binds one file; its extension as text is left in `ext`. Each guess runs
// only when the scheme reads what it gives, or when a catalogue is to be
// asked about the file: a run with "--db" looks up every recognised file.
void bind_file(FileBindings& bindings, std::string_view path, const CliLookups& lookups,
               std::string& ext) {
  bindings.begin();
  const auto name = platform::path_file_name(path);
  if (!name) {
    ext.clear();
    bindings.make(kName, [&] { return platform::utf8_lossy(path); });
  } else {
    const platform::FileNameParts parts = platform::split_file_name(*name);
    bound_extension(parts, ext);
    bindings.make(kName, [&] { return platform::utf8_lossy(parts.stem); });
  }
  bindings.set(kExt, ext);
  const bool asks_movies = static_cast<bool>(lookups.movie);
  const bool asks = asks_movies || static_cast<bool>(lookups.episode);
  const bool tags = bindings.wants(kTagNames);
  const bool guesses = asks || bindings.wants(kEpisodeNames | kMovieNames);
  if (!tags && !guesses) return;
  // The final component when it is a name; else "". The guesses read it as
  // text, repairing bytes that are not UTF-8 themselves (as U+FFFD), so it
  // is handed over as it is.
  const std::string_view file_name = name ? *name : std::string_view();
  if (tags) {
    if (const auto info = matching::release_info(file_name)) bind_release_info(bindings, *info);
  }
  if (!guesses) return;
  if (const auto episode = matching::parse_episode_numbers(file_name)) {
    bind_episode(bindings, *episode, lookups);
  } else if (asks_movies || bindings.wants(kMovieNames)) {
    if (const auto movie = matching::split_title_year(file_name))
      bind_movie(bindings, *movie, lookups);
  }
}

}  // namespace

FileNameSplit split_file_name(std::string_view path) {
  const auto name = platform::path_file_name(path);
  if (!name) return {platform::utf8_lossy(path), ""};
  return split_name(*name);
}

NamingBindings cli_file_bindings(std::string_view path, const CliLookups& lookups) {
  FileBindings bindings;
  std::string ext;
  bind_file(bindings, path, lookups, ext);
  return bindings.take();
}

NamingBindings cli_file_bindings(std::string_view path, const CliLookups& lookups,
                                 const format::CompiledScheme& scheme) {
  FileBindings bindings(names_read_by(scheme));
  std::string ext;
  bind_file(bindings, path, lookups, ext);
  return bindings.take();
}

namespace {

// Renders each file's new name in file order and hands it, without its
// extension, to `take(index, rendered, ext)` (the text valid until the next
// file), after which the loop no longer
// reads that file's path; a file that does not render gets its warning and
// nothing else. The one loop of both results.
template <class Take>
void render_each(const files::CliFiles& files, const format::CompiledScheme& scheme,
                 const CliLookups& lookups, const CliOutput& output, Take&& take) {
  FileBindings bindings(names_read_by(scheme));
  std::string ext;
  std::string rendered;  // one buffer for every file's text
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string_view path = files[k];
    bind_file(bindings, path, lookups, ext);
    const auto done = format::render_naming_scheme_into(scheme, bindings.finish(), rendered);
    if (!done) {
      output.err(fmt::format("warning: couldn't render a name for {} ({}) - skipping",
                             terminal_text(path), terminal_text(done.error().display())));
      continue;
    }
    take(k, std::as_const(rendered), std::as_const(ext));
  }
}

}  // namespace

std::vector<files::RenamePlanItem> resolve_cli_metadata(files::CliFiles files,
                                                        const format::CompiledScheme& scheme,
                                                        const CliLookups& lookups,
                                                        const CliOutput& output) {
  std::vector<files::RenamePlanItem> plan;
  // The plan's room mapped at once rather than faulted in a page at a time
  // (its new names take the heap room the walk's listings left).
  platform::reserve_mapped(plan, files.size());
  render_each(files, scheme, lookups, output,
              [&](std::size_t k, const std::string& rendered, const std::string& ext) {
                std::string new_name;
                new_name.reserve(rendered.size() + (ext.empty() ? 0 : ext.size() + 1));
                new_name += rendered;
                if (!ext.empty()) new_name.append(".").append(ext);
                plan.push_back({std::string(files[k]), std::move(new_name)});
              });
  return plan;
}

CliNewNames resolve_cli_new_names(const files::CliFiles& files,
                                  const format::CompiledScheme& scheme, const CliLookups& lookups,
                                  const CliOutput& output) {
  CliNewNames names;
  platform::reserve_mapped(names.named, files.size());
  // Room for names of 64 bytes; only what is written is ever given memory,
  // mapped a stretch ahead of the writes.
  names.text.reserve(files.size() * 64);
  platform::MappedAhead ahead;
  render_each(files, scheme, lookups, output,
              [&](std::size_t k, const std::string& new_name, const std::string& ext) {
                const std::size_t need = new_name.size() + ext.size() + 1;
                // Grown twofold past the first room.
                if (names.text.capacity() - names.text.size() < need)
                  names.text.reserve(names.text.size() + need);
                ahead.before_writing(names.text);
                names.text += new_name;
                if (!ext.empty()) names.text.append(".").append(ext);
                names.named.push_back({k, names.text.size()});
              });
  return names;
}

}  // namespace reelwright::cli
