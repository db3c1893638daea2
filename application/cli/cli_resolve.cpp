#include "application/cli/cli_resolve.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>

#include "core/format/unicode_text.h"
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

// The bindings of one file after another in one map. A name bound again for
// the next file keeps its entry and only takes the new value, so a run makes
// map entries once rather than some twenty for every file; a name the next
// file does not get is removed when that file is done.
class FileBindings {
 public:
  FileBindings() { map_.reserve(kNameCount); }

  // Starts the next file.
  void begin() { bound_ = 0; }

  void set(Name name, std::string value) {
    bound_ |= 1u << name;
    if (format::Value* slot = slots_[name]) {
      *slot = format::Value(std::move(value));
      return;
    }
    // Entries stay where they are while the map grows, so the slot stays good.
    slots_[name] =
        &map_.emplace(std::string(kNames[name]), format::Value(std::move(value))).first->second;
  }

  // Ends the file: the map holds exactly the names bound since begin().
  const NamingBindings& finish() {
    for (unsigned name = 0; name < kNameCount; ++name) {
      if (!slots_[name] || (bound_ & (1u << name))) continue;
      map_.erase(std::string(kNames[name]));
      slots_[name] = nullptr;
    }
    return map_;
  }

  NamingBindings take() {
    finish();
    slots_ = {};
    return std::move(map_);
  }

 private:
  NamingBindings map_;
  std::array<format::Value*, kNameCount> slots_{};
  std::uint32_t bound_ = 0;
};

// The stem and extension of a file name.
FileNameSplit split_name(std::string_view name) {
  const platform::FileNameParts parts = platform::split_file_name(name);
  return {platform::utf8_lossy(parts.stem),
          parts.extension ? format::to_lower_full(platform::utf8_lossy(*parts.extension)) : ""};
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
  bindings.set(kS00e00, matching::format_s00e00(guess));
  bindings.set(kSeason, std::to_string(guess.season));
  bindings.set(kEpisode, std::to_string(guess.episode));
  bindings.set(kShowName, guess.seriesName);
  bindings.set(kSeasonNumber, std::to_string(guess.season));
  bindings.set(kEpisodeNumber, fmt::format("{:02}", guess.episode));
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
    bindings.set(kY, std::to_string(*guess.year));
    bindings.set(kYear, std::to_string(*guess.year));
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

// Binds one file; its extension as text is left in `ext`.
void bind_file(FileBindings& bindings, std::string_view path, const CliLookups& lookups,
               std::string& ext) {
  bindings.begin();
  const auto name = platform::path_file_name(path);
  // The final component when it is a name, as text; else "".
  const std::string file_name = name ? platform::utf8_lossy(*name) : std::string();
  FileNameSplit split = name ? split_name(*name) : FileNameSplit{platform::utf8_lossy(path), ""};
  ext = split.ext;
  bindings.set(kName, std::move(split.name));
  bindings.set(kExt, std::move(split.ext));
  if (const auto info = matching::release_info(file_name)) bind_release_info(bindings, *info);
  if (const auto episode = matching::parse_episode_numbers(file_name)) {
    bind_episode(bindings, *episode, lookups);
  } else if (const auto movie = matching::split_title_year(file_name)) {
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

std::vector<files::RenamePlanItem> resolve_cli_metadata(const std::vector<std::string>& files,
                                                        const format::CompiledScheme& scheme,
                                                        const CliLookups& lookups,
                                                        const CliOutput& output) {
  std::vector<files::RenamePlanItem> plan;
  plan.reserve(files.size());
  FileBindings bindings;
  std::string ext;
  for (const std::string& path : files) {
    bind_file(bindings, path, lookups, ext);
    auto rendered = format::render_naming_scheme(scheme, bindings.finish());
    if (!rendered) {
      output.err(fmt::format("warning: couldn't render a name for {} ({}) - skipping",
                             terminal_text(path), terminal_text(rendered.error().display())));
      continue;
    }
    std::string new_name = std::move(*rendered);
    if (!ext.empty()) new_name.append(".").append(ext);
    plan.push_back({path, std::move(new_name)});
  }
  return plan;
}

}  // namespace reelwright::cli
