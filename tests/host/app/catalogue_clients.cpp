/*
 * Builds clients whose base URL is the fake's own, all sharing one set of HTTP options that
 * overrides the proxy.
 */
#include "tests/host/app/catalogue_clients.h"

namespace reelwright::testing {

namespace {

// Tests must not depend on the machine's proxy variables.
web::HttpOptions direct() {
  web::HttpOptions o;
  o.proxy = web::ProxySettings{};
  return o;
}

}  // namespace

web::TmdbClient tmdb_at(const FakeCatalogue& c) {
  // The fake sees TMDB paths starting with /3; the other two clients get its bare URL.
  return web::tmdb_client_new("tok", web::TmdbOptions{c.url() + "/3", direct()});
}

web::TvmazeClient tvmaze_at(const FakeCatalogue& c) {
  return web::tvmaze_client_new(web::TvmazeOptions{c.url(), direct()});
}

web::OmdbClient omdb_at(const FakeCatalogue& c) {
  return web::omdb_client_new("key", web::OmdbOptions{c.url(), direct()});
}

FakeReply ok(std::string body) { return FakeReply::json(200, std::move(body)); }

}  // namespace reelwright::testing
