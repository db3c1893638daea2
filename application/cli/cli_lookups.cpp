#include "application/cli/cli_lookups.h"

namespace reelwright::cli {

// The series and movie lookups are not part of this build yet: a run with
// "--db" names its files from their names alone, which is also what every
// failed lookup leaves them with.
CliLookups cli_lookups_for(DbSource, const std::string&, const web::CatalogueEndpoints&) {
  return {};
}

}  // namespace reelwright::cli
