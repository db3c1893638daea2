// Turns a command-line run's files into its rename plan: the bindings of
// each file from its name (and from the catalogue with "--db"), rendered
// through the run's one naming scheme.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "application/cli/cli_lookups.h"
#include "application/cli/cli_output.h"
#include "core/files/cli_inputs.h"
#include "core/files/rename_types.h"
#include "core/format/naming_scheme.h"
#include "core/matching/guess.h"

namespace reelwright::cli {

struct FileNameSplit {
  std::string name;  // the stem, as text (U+FFFD for bytes that are not UTF-8)
  std::string ext;   // after the last ".", fully lower-cased; "" when none
};

// The stem and extension of the path's file name; the whole path as text for
// `name` when it has no file name.
[[nodiscard]] FileNameSplit split_file_name(std::string_view path);

// The bindings a file gets, lookups included.
[[nodiscard]] format::NamingBindings cli_file_bindings(std::string_view path,
                                                       const CliLookups& lookups);
// Those of them that `scheme` reads (format::scheme_binding_names), as a run
// with that scheme makes them: the others are never computed.
[[nodiscard]] format::NamingBindings cli_file_bindings(std::string_view path,
                                                       const CliLookups& lookups,
                                                       const format::CompiledScheme& scheme);

// One plan item per file (a native path) whose name renders, in file order;
// the files are let go once the plan holds its own copies of their paths.
// The item's source is the file's native path (so a name that is not UTF-8 still names
// its own file); a file that does not render gets a warning line on standard
// error and no item. Never fails as a whole. Files are handled one after
// another on the calling thread.
[[nodiscard]] std::vector<files::RenamePlanItem> resolve_cli_metadata(
    files::CliFiles files, const format::CompiledScheme& scheme, const CliLookups& lookups,
    const CliOutput& output);

// The new names of a run that only shows them (--action test): the same
// names, warnings and order as resolve_cli_metadata's plan, the names end to
// end in one text rather than a string and a plan item each, which a large
// run would otherwise make and fault in by the hundred thousand.
struct CliNewNames {
  struct Named {
    std::size_t file;  // index in the files handed over
    std::size_t end;   // end of its new name in `text`
  };
  std::vector<Named> named;  // in file order
  std::string text;

  [[nodiscard]] std::string_view name(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : named[k - 1].end;
    return std::string_view(text).substr(begin, named[k].end - begin);
  }
};
[[nodiscard]] CliNewNames resolve_cli_new_names(const files::CliFiles& files,
                                                const format::CompiledScheme& scheme,
                                                const CliLookups& lookups, const CliOutput& output);

}  // namespace reelwright::cli
