// Service answers are outside input: no body may crash or overrun a reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/web/omdb_records.h"
#include "core/web/tmdb_records.h"
#include "core/web/tvmaze_records.h"

// Feeds the same bytes to eight readers in turn, whatever shape each expects. The results are
// dropped because rejecting a body is a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes carry no terminating null and may be empty, so size is the only bound.
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)reelwright::web::tmdb::read_search_tv_response(body);
  (void)reelwright::web::tmdb::read_season_response(body);
  (void)reelwright::web::tmdb::read_search_movie_response(body);
  (void)reelwright::web::tvmaze::read_search_hits(body);
  (void)reelwright::web::tvmaze::read_episode_results(body);
  (void)reelwright::web::omdb::read_search_response(body);
  (void)reelwright::web::omdb::read_season_response(body);
  (void)reelwright::web::omdb::read_detail_response(body);
  // Zero lets libFuzzer keep the input in its corpus.
  return 0;
}
