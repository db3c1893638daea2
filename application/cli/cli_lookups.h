// The online step of a command-line run with "--db": the episode of a
// guessed season, or the movie of a guessed title. Every failure is silent:
// the file then keeps what its name gave.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/cli/cli_args.h"
#include "core/web/catalogue_endpoints.h"

namespace reelwright::cli {

struct CliEpisode {
  std::string series_name;  // as the catalogue writes it
  std::string title;
  std::optional<std::string> air_date;
};

struct CliMovie {
  std::string title;
  std::optional<std::string> release_date;  // may be present and empty
};

// One run's lookups; an empty member means that kind of file is not looked
// up. Called from one thread, one call at a time, each blocking until its
// answer is in.
struct CliLookups {
  // The first episode numbered `episode` in the season of the series query
  // (used exactly as guessed); none when the season cannot be had or lacks
  // that number. A season is asked for once per run, failures included.
  std::function<std::optional<CliEpisode>(const std::string& series, std::int32_t season,
                                          std::int32_t episode)>
      episode;
  // The best match of the title query; none when not found or failed.
  std::function<std::optional<CliMovie>(const std::string& title, std::optional<std::int32_t> year)>
      movie;
};

// The lookups of the catalogue `db` names, its clients built from their own
// copies of `credential` (the TMDB token or the OMDb key; unused for TVmaze)
// and sent to `endpoints`. TVmaze looks up no movies. Sends nothing yet.
[[nodiscard]] CliLookups cli_lookups_for(DbSource db, const std::string& credential,
                                         const web::CatalogueEndpoints& endpoints);

}  // namespace reelwright::cli
