#include "application/cli/cli_resolve.h"

#include <fmt/format.h>

#include "core/format/unicode_text.h"
#include "core/platform/path_text.h"

namespace reelwright::cli {
namespace {

using format::NamingBindings;

void set_binding(NamingBindings& bindings, const std::string& name, std::string value) {
  bindings.insert_or_assign(name, format::Value(std::move(value)));
}

// The final component when it is a name, as text; else "".
std::string file_name_text(std::string_view path) {
  const auto name = platform::path_file_name(path);
  return name ? platform::utf8_lossy(*name) : std::string();
}

// The first `count` characters (code points) of `text`.
std::string first_characters(const std::string& text, std::size_t count) {
  return text.substr(0, format::scalar_offset(text, count));
}

void bind_episode(NamingBindings& bindings, const matching::EpisodeGuess& guess,
                  const CliLookups& lookups) {
  set_binding(bindings, "n", guess.seriesName);
  set_binding(bindings, "s00e00", matching::format_s00e00(guess));
  set_binding(bindings, "season", std::to_string(guess.season));
  set_binding(bindings, "episode", std::to_string(guess.episode));
  set_binding(bindings, "show name", guess.seriesName);
  set_binding(bindings, "season number", std::to_string(guess.season));
  set_binding(bindings, "episode number", fmt::format("{:02}", guess.episode));
  if (!lookups.episode) return;
  const auto found = lookups.episode(guess.seriesName, guess.season, guess.episode);
  if (!found) return;
  set_binding(bindings, "n", found->series_name);
  set_binding(bindings, "t", found->title);
  set_binding(bindings, "show name", found->series_name);
  set_binding(bindings, "episode name", found->title);
  if (found->air_date) set_binding(bindings, "airdate", *found->air_date);
}

void bind_movie(NamingBindings& bindings, const matching::MovieGuess& guess,
                const CliLookups& lookups) {
  set_binding(bindings, "n", guess.title);
  set_binding(bindings, "movie name", guess.title);
  if (guess.year) {
    set_binding(bindings, "y", std::to_string(*guess.year));
    set_binding(bindings, "year", std::to_string(*guess.year));
  }
  if (!lookups.movie) return;
  const auto found = lookups.movie(guess.title, guess.year);
  if (!found) return;
  set_binding(bindings, "n", found->title);
  set_binding(bindings, "movie name", found->title);
  if (!found->release_date) return;
  set_binding(bindings, "airdate", *found->release_date);
  // A guessed year is never replaced by the catalogue's.
  if (!guess.year) {
    const std::string year = first_characters(*found->release_date, 4);
    set_binding(bindings, "y", year);
    set_binding(bindings, "year", year);
  }
}

}  // namespace

FileNameSplit split_file_name(std::string_view path) {
  const auto name = platform::path_file_name(path);
  if (!name) return {platform::utf8_lossy(path), ""};
  const platform::FileNameParts parts = platform::split_file_name(*name);
  return {platform::utf8_lossy(parts.stem),
          parts.extension ? format::to_lower_full(platform::utf8_lossy(*parts.extension)) : ""};
}

void bind_release_info(NamingBindings& bindings, const matching::ReleaseInfo& info) {
  const auto put = [&](const std::optional<std::string>& tag, const char* first,
                       const char* second) {
    if (!tag) return;
    set_binding(bindings, first, *tag);
    if (second) set_binding(bindings, second, *tag);
  };
  put(info.resolution, "vf", "resolution");
  put(info.source, "source", nullptr);
  put(info.videoCodec, "vc", "video codec");
  put(info.audioCodec, "ac", "audio codec");
  put(info.group, "group", "release group");
}

NamingBindings cli_file_bindings(std::string_view path, const CliLookups& lookups) {
  const std::string file_name = file_name_text(path);
  FileNameSplit split = split_file_name(path);
  NamingBindings bindings;
  set_binding(bindings, "name", std::move(split.name));
  set_binding(bindings, "ext", std::move(split.ext));
  if (const auto info = matching::release_info(file_name)) bind_release_info(bindings, *info);
  if (const auto episode = matching::parse_episode_numbers(file_name)) {
    bind_episode(bindings, *episode, lookups);
  } else if (const auto movie = matching::split_title_year(file_name)) {
    bind_movie(bindings, *movie, lookups);
  }
  return bindings;
}

std::vector<files::RenamePlanItem> resolve_cli_metadata(const std::vector<std::string>& files,
                                                        const format::CompiledScheme& scheme,
                                                        const CliLookups& lookups,
                                                        const CliOutput& output) {
  std::vector<files::RenamePlanItem> plan;
  plan.reserve(files.size());
  for (const std::string& path : files) {
    const NamingBindings bindings = cli_file_bindings(path, lookups);
    auto rendered = format::render_naming_scheme(scheme, bindings);
    if (!rendered) {
      output.err(fmt::format("warning: couldn't render a name for {} ({}) - skipping",
                             platform::utf8_lossy(path), rendered.error().display()));
      continue;
    }
    const std::string& ext = bindings.find("ext")->second.as_text();
    std::string new_name = std::move(*rendered);
    if (!ext.empty()) new_name += "." + ext;
    plan.push_back({path, std::move(new_name)});
  }
  return plan;
}

}  // namespace reelwright::cli
