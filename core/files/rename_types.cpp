/*
 * Turns the rename enums to and from text, and rename results into JSON by two routes: as
 * `ordered_json` values, or as text appended straight to a string. Both routes visit the same
 * `RenameOutcome` variant and must yield the same bytes, so a changed key, spelling or key order
 * has to be made in both.
 */
#include "core/files/rename_types.h"

#include "core/json/json_text.h"

namespace reelwright::files {

namespace {

// Merges the lambdas into one visitor with a call operator for each alternative. With no generic
// lambda among them, an alternative added to `RenameOutcome` stops both visits from compiling
// until it is handled.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::string_view rename_action_text(RenameAction action) {
  return spelling_of<RenameAction>(kRenameActionSpellings, action);
}

std::optional<RenameAction> parse_rename_action(std::string_view text) {
  return spelled<RenameAction>(kRenameActionSpellings, text);
}

std::string_view conflict_policy_text(ConflictPolicy policy) {
  return spelling_of<ConflictPolicy>(kConflictPolicySpellings, policy);
}

nlohmann::ordered_json to_json(const RenameOutcome& outcome) {
  using nlohmann::ordered_json;
  // `ordered_json` keeps insertion order, so "status" comes first; a sorting object would put
  // "newPath" before it.
  return std::visit(
      Overloaded{
          [](const Renamed& o) {
            return ordered_json{{"status", "renamed"}, {"newPath", o.new_path}};
          },
          [](const Unchanged&) {
            return ordered_json{{"status", "unchanged"}};
          },
          [](const SkippedConflict& o) {
            return ordered_json{{"status", "skippedConflict"}, {"existingPath", o.existing_path}};
          },
          [](const Failed& o) {
            return ordered_json{{"status", "failed"}, {"error", o.error}};
          },
      },
      outcome);
}

nlohmann::ordered_json to_json(const RenameResult& result) {
  return nlohmann::ordered_json{{"source", result.source}, {"outcome", to_json(result.outcome)}};
}

void append_json(std::string& out, const RenameResult& result) {
  out += "{\"source\":";
  json::append_string_text(out, result.source);
  out += ",\"outcome\":{\"status\":";
  // Each branch completes the value after "status": and then adds its own field, if it has one.
  std::visit(Overloaded{
                 [&](const Renamed& o) {
                   out += "\"renamed\",\"newPath\":";
                   json::append_string_text(out, o.new_path);
                 },
                 [&](const Unchanged&) { out += "\"unchanged\""; },
                 [&](const SkippedConflict& o) {
                   out += "\"skippedConflict\",\"existingPath\":";
                   json::append_string_text(out, o.existing_path);
                 },
                 [&](const Failed& o) {
                   out += "\"failed\",\"error\":";
                   json::append_string_text(out, o.error);
                 },
             },
             result.outcome);
  // Closes the outcome and then the result, as in
  // {"source":"/m/a.mkv","outcome":{"status":"unchanged"}}.
  out += "}}";
}

nlohmann::ordered_json to_json(const std::vector<RenameResult>& results) {
  // Starting from an explicit array makes an empty vector give [] rather than null.
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : results) list.push_back(to_json(r));
  return list;
}

}  // namespace reelwright::files
