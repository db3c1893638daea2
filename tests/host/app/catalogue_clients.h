// Catalogue clients pointed at a loopback fake, with no proxy from the
// environment, and the usual JSON answer, for the lookup tests.
#pragma once

#include <string>

#include "core/web/omdb.h"
#include "core/web/tmdb.h"
#include "core/web/tvmaze.h"
#include "tests/host/fake_catalogue.h"

namespace reelwright::testing {

// Token "tok" and key "key"; TMDB under "/3" as the real service.
web::TmdbClient tmdb_at(const FakeCatalogue& catalogue);
web::TvmazeClient tvmaze_at(const FakeCatalogue& catalogue);
web::OmdbClient omdb_at(const FakeCatalogue& catalogue);

// 200 with `body` as JSON.
FakeReply ok(std::string body);

}  // namespace reelwright::testing
