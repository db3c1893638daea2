// The settings, credential, preset and history commands: each reads its
// arguments, calls one store operation and answers. Credential getters answer
// only whether a credential is stored, never the credential.
#include "application/commands/results.h"
#include "application/commands/table.h"
#include "application/history/history.h"
#include "application/runtime.h"
#include "application/stores/presets.h"
#include "application/stores/settings.h"

namespace reelwright::commands {

namespace {

using stores::MovieMetadataSource;
using stores::TvMetadataSource;

// The spellings are the settings store's; the command layer adds the object form.
Result<TvMetadataSource> read_tv_source(const json::Value& v) {
  // Both "tvmaze" and {"tvmaze":null} read as the same source; in the object form the value under
  // the key must be null.
  return read_enum_via(v, stores::tv_metadata_source_arg);
}
Result<MovieMetadataSource> read_movie_source(const json::Value& v) {
  return read_enum_via(v, stores::movie_metadata_source_arg);
}

// The store function is a template argument, so each command gets a plain function that fits
// Handler, a bare function pointer with no room for state. A missing value is answered as null.
template <std::optional<std::string> (*Get)(const AppHandle&)>
void text_getter(const CommandCall& call, const Args&) {
  answer(call, optional_json(Get(call.app)));
}

// The optional is reduced to true or false before it reaches answer(), so a getter for a secret
// belongs here and not in text_getter.
template <std::optional<std::string> (*Get)(const AppHandle&)>
void presence_getter(const CommandCall& call, const Args&) {
  answer(call, Get(call.app).has_value());
}

// One text argument handed to one store writer.
template <Status (*Save)(const AppHandle&, std::string_view)>
struct TextSetter {
  // Indexed by the Key enum further down, so both lists must keep the same order: kTheme is 0 and
  // picks "theme", kExpression is 3 and picks "expression".
  static constexpr const char* kKeys[] = {"theme", "token", "key", "expression"};
  template <int Key>
  static void run(const CommandCall& call, const Args& args) {
    // The text goes to the store as it was read. Whatever Save refuses comes back in its Status
    // and becomes the error answer; success answers null.
    auto text = args.required(kKeys[Key], read_text);
    if (!text) return answer_error(call, text.error());
    answer_status(call, Save(call.app, *text));
  }
};

// There is no empty case: the store gives a source and not an optional, so a spelling is answered
// even before one was saved.
void get_tv_source(const CommandCall& call, const Args&) {
  answer(call, std::string(stores::to_text(stores::get_tv_metadata_source(call.app))));
}

void get_movie_source(const CommandCall& call, const Args&) {
  answer(call, std::string(stores::to_text(stores::get_movie_metadata_source(call.app))));
}

void save_tv_source(const CommandCall& call, const Args& args) {
  auto source = args.required("source", read_tv_source);
  if (!source) return answer_error(call, source.error());
  answer_status(call, stores::save_tv_metadata_source(call.app, *source));
}

// Movies need a reader of their own because the accepted sources differ: "tvmaze" is a TV source
// and is refused here as an unknown variant.
void save_movie_source(const CommandCall& call, const Args& args) {
  auto source = args.required("source", read_movie_source);
  if (!source) return answer_error(call, source.error());
  answer_status(call, stores::save_movie_metadata_source(call.app, *source));
}

// The store gives the yes or no itself, so the password is not fetched into this layer, whereas
// presence_getter receives the value and then drops it.
void has_password(const CommandCall& call, const Args&) {
  answer(call, stores::has_opensubtitles_password(call.app));
}

// Both texts are read before the store is called, so a call lacking either one saves nothing. With
// both missing, the complaint names the username.
void save_login(const CommandCall& call, const Args& args) {
  auto username = args.required("username", read_text);
  if (!username) return answer_error(call, username.error());
  auto password = args.required("password", read_text);
  if (!password) return answer_error(call, password.error());
  answer_status(call, stores::save_opensubtitles_login(call.app, *username, *password));
}

// Starting from an explicit object makes an empty list of presets answer {}; a default Json value
// would be null.
void list_presets(const CommandCall& call, const Args&) {
  Json slots = Json::object();
  for (const auto& [slot, scheme] : stores::list_presets(call.app)) slots[slot] = scheme;
  answer(call, slots);
}

// The slot is read first, so {"slot":3} complains about the slot's type although the expression is
// missing too. Which slots and expressions are acceptable is left to the store.
void save_preset(const CommandCall& call, const Args& args) {
  auto slot = args.required("slot", read_text);
  if (!slot) return answer_error(call, slot.error());
  auto expression = args.required("expression", read_text);
  if (!expression) return answer_error(call, expression.error());
  answer_status(call, stores::save_preset(call.app, *slot, *expression));
}

void delete_preset(const CommandCall& call, const Args& args) {
  auto slot = args.required("slot", read_text);
  if (!slot) return answer_error(call, slot.error());
  answer_status(call, stores::delete_preset(call.app, *slot));
}

// Off the main thread: a long history takes a while to read, and its lock
// may have to be waited for.
void list_history(const CommandCall& call, const Args&) {
  // The first callable does the reading, and its result is handed to the second, which answers.
  // Each captures its handle by value because it may run after this function has returned and its
  // references are gone.
  runtime_of(call.app).run_job(
      "list_rename_history", [app = call.app] { return history::list_rename_history(app); },
      [call](std::expected<std::vector<files::HistoryBatch>, std::string>& batches) {
        if (!batches) return answer_error(call, batches.error());
        // Written directly: hundreds of thousands of entries are too many for
        // a JSON tree in between.
        call.reply.resolve(files::history_text(*batches, files::HistoryLayout::Compact));
      });
}

// Moves files on the main thread: the window waits for one batch's undo.
void undo_batch(const CommandCall& call, const Args& args) {
  auto id = args.required("batchId", read_text);
  if (!id) return answer_error(call, id.error());
  // An error here refuses the batch as a whole, as for an id no longer in the log. What became of
  // each single file is told inside the results, which count as a successful answer.
  auto results = history::undo_rename_batch(call.app, *id);
  if (!results) return answer_error(call, results.error());
  answer(call, files::to_json(*results));
}

// Unscoped, so that the names convert to the int that TextSetter::run takes as its template
// argument.
enum Key { kTheme, kToken, kKey, kExpression };

}  // namespace

// The second field of a row is its asynchronous flag. Only list_rename_history sets it, as its
// answer comes from a job; the other handlers here answer before they return.
void register_store_commands(CommandTable& table) {
  using namespace stores;
  table.add({"get_theme", false, text_getter<get_theme>});
  table.add({"save_theme", false, TextSetter<save_theme>::run<kTheme>});
  table.add({"get_tmdb_token", false, presence_getter<stored_tmdb_token>});
  table.add({"save_tmdb_token", false, TextSetter<save_tmdb_token>::run<kToken>});
  table.add({"get_omdb_api_key", false, presence_getter<stored_omdb_api_key>});
  table.add({"save_omdb_api_key", false, TextSetter<save_omdb_api_key>::run<kKey>});
  table.add({"get_opensubtitles_api_key", false, presence_getter<stored_opensubtitles_api_key>});
  // Setters whose argument has the same name share an enumerator: both API key setters read "key",
  // and both naming scheme setters read "expression".
  table.add(
      {"save_opensubtitles_api_key", false, TextSetter<save_opensubtitles_api_key>::run<kKey>});
  table.add({"get_opensubtitles_username", false, text_getter<stored_opensubtitles_username>});
  table.add({"has_opensubtitles_password", false, has_password});
  table.add({"save_opensubtitles_login", false, save_login});
  table.add({"get_tv_metadata_source", false, get_tv_source});
  table.add({"save_tv_metadata_source", false, save_tv_source});
  table.add({"get_movie_metadata_source", false, get_movie_source});
  table.add({"save_movie_metadata_source", false, save_movie_source});
  table.add({"get_last_naming_scheme", false, text_getter<get_last_naming_scheme>});
  table.add(
      {"save_last_naming_scheme", false, TextSetter<save_last_naming_scheme>::run<kExpression>});
  table.add({"get_last_movie_naming_scheme", false, text_getter<get_last_movie_naming_scheme>});
  table.add({"save_last_movie_naming_scheme", false,
             TextSetter<save_last_movie_naming_scheme>::run<kExpression>});
  // The stores namespace has functions of these same three names; the qualifier shows that the
  // handlers are meant.
  table.add({"list_presets", false, commands::list_presets});
  table.add({"save_preset", false, commands::save_preset});
  table.add({"delete_preset", false, commands::delete_preset});
  table.add({"list_rename_history", true, list_history});
  table.add({"undo_rename_batch", false, undo_batch});
}

}  // namespace reelwright::commands
