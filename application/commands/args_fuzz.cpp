// The page's command arguments are outside input: any JSON text, read by
// every argument reader under the keys the commands use, gives a value or a
// complaint naming the key and the command, within the JSON reader's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "application/commands/args.h"
#include "application/commands/records.h"

namespace {

using namespace reelwright::commands;
namespace json = reelwright::json;

constexpr std::string_view kKeys[] = {"items", "paths",  "action",  "conflict", "kind",   "rows",
                                      "slot",  "season", "episode", "year",     "fileId", "source"};

template <typename R>
void check(const R& result, std::string_view key) {
  // A complaint always names the argument it is about.
  if (!result && result.error().find(key) == std::string::npos) std::abort();
}

void read_every_way(const Args& args, std::string_view key) {
  check(args.required(key, read_text), key);
  check(args.optional(key, read_text_map), key);
  check(args.required(key, read_text_list), key);
  check(args.optional(key, read_i32), key);
  check(args.required(key, read_u32), key);
  check(args.required(key, read_u64), key);
  check(args.required(key, read_rename_action), key);
  check(args.required(key, read_conflict_policy), key);
  check(args.required(key, read_checksum_kind), key);
  check(args.required(key,
                      [](const json::Value& v) {
                        return read_list<reelwright::files::RenamePlanItem>(v,
                                                                            read_rename_plan_item);
                      }),
        key);
  check(args.required(key,
                      [](const json::Value& v) {
                        return read_list<reelwright::ChecksumFileRow>(v, read_checksum_file_row);
                      }),
        key);
  check(args.required(key,
                      [](const json::Value& v) {
                        return read_list<reelwright::metadata::FetchQuery>(v, read_fetch_query);
                      }),
        key);
  check(args.optional(key,
                      [](const json::Value& v) {
                        return read_list<reelwright::metadata::MovieFetchQuery>(
                            v, read_movie_fetch_query);
                      }),
        key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto root = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;
  const Args args("fuzz_command", *root);
  for (std::string_view key : kKeys) read_every_way(args, key);
  // A value given on its own, as a list element or record field would be.
  (void)describe_value(*root);
  (void)read_rename_plan_item(*root);
  (void)read_fetch_query(*root);
  return 0;
}
