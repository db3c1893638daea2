/*
 * Turns the text of settings.json into a record and back, with small readers and writers for the
 * settings on top. One table of members drives the parse, the opening of sealed credentials, the
 * save and the final wipe. Reading goes from the text through a strict parse, which accepts the
 * file as a whole or not at all, to credentials opened with the key in the data folder. A change
 * takes the settings lock, loads the record, edits it in memory, seals the credentials again and
 * writes the file before the lock goes.
 */
#include "application/stores/settings.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "application/stores/store_file.h"
#include "core/common/unicode.h"
#include "core/platform/data_protection.h"
#include "core/platform/path_text.h"
#include "core/platform/secrets_in_memory.h"
#include "core/platform/user_dirs.h"

namespace reelwright::stores {
namespace {

using Text = std::optional<std::string>;

// Tells a sealed credential from a plain one: what follows the marker is base64 of the sealed
// bytes, while a value without it is taken as the credential itself.
constexpr std::string_view kProtectedMarker = "protected:";

// How a member is held in the file.
enum class Form { Credential, Plain, TvSource, MovieSource };

// One member of the record. Credentials and plain texts name their member
// (and a credential its kept unreadable form); the two sources go by form.
struct MemberRow {
  std::string_view key;
  Form form;
  // Null in the rows of the two sources, whose members aren't texts, so the form has to be checked
  // before the pointer is used. `unreadable` is set in the credential rows only.
  Text StoredSettings::*text = nullptr;
  Text UnreadableCredentials::*unreadable = nullptr;
};

// The ten members in the order the file holds them: the parse, the
// repeated-key check and the save all walk this one table.
constexpr std::array<MemberRow, 10> kMembers = {{
    {"tmdb_token", Form::Credential, &StoredSettings::tmdb_token,
     &UnreadableCredentials::tmdb_token},
    {"omdb_api_key", Form::Credential, &StoredSettings::omdb_api_key,
     &UnreadableCredentials::omdb_api_key},
    {"tv_metadata_source", Form::TvSource},
    {"movie_metadata_source", Form::MovieSource},
    {"opensubtitles_api_key", Form::Credential, &StoredSettings::opensubtitles_api_key,
     &UnreadableCredentials::opensubtitles_api_key},
    {"opensubtitles_username", Form::Credential, &StoredSettings::opensubtitles_username,
     &UnreadableCredentials::opensubtitles_username},
    {"opensubtitles_password", Form::Credential, &StoredSettings::opensubtitles_password,
     &UnreadableCredentials::opensubtitles_password},
    {"last_naming_scheme", Form::Plain, &StoredSettings::last_naming_scheme},
    {"last_movie_naming_scheme", Form::Plain, &StoredSettings::last_movie_naming_scheme},
    {"theme", Form::Plain, &StoredSettings::theme},
}};

// The row of a credential member.
const MemberRow& credential_row(Text StoredSettings::*member) {
  for (const MemberRow& row : kMembers)
    if (row.form == Form::Credential && row.text == member) return row;
  return kMembers[0];  // not reached: every caller names a credential
}

// Matches the whole text, case included, so "TMDB" gives none. These texts have to stay in step
// with to_text, or a file written by a save would be turned down by the next load.
std::optional<TvMetadataSource> tv_source_from(std::string_view text) {
  if (text == "tmdb") return TvMetadataSource::Tmdb;
  if (text == "tvmaze") return TvMetadataSource::Tvmaze;
  if (text == "omdb") return TvMetadataSource::Omdb;
  return std::nullopt;
}

std::optional<MovieMetadataSource> movie_source_from(std::string_view text) {
  if (text == "tmdb") return MovieMetadataSource::Tmdb;
  if (text == "omdb") return MovieMetadataSource::Omdb;
  return std::nullopt;
}

// A source member: one of its enumeration's texts; false for anything else.
template <typename Source>
bool read_source(const json::Value* v, std::optional<Source> (*from)(std::string_view),
                 Source& out) {
  if (!v) return true;
  // A null is not a string, so it counts as a wrong value here, unlike a null text member.
  const auto source = v->is_string() ? from(v->text) : std::nullopt;
  if (source) out = *source;
  return source.has_value();
}

// One member's value into the record; false when the file may not hold it.
// `v` is null when the member is absent.
bool read_member(const MemberRow& row, const json::Value* v, StoredSettings& s) {
  switch (row.form) {
    case Form::Credential:
    case Form::Plain:
      // Saves write null for a text that isn't set, so null and absent both have to read as none.
      if (!v || v->is_null()) return true;
      if (!v->is_string()) return false;
      s.*row.text = v->text;
      return true;
    case Form::TvSource:
      return read_source(v, tv_source_from, s.tv_metadata_source);
    case Form::MovieSource:
      return read_source(v, movie_source_from, s.movie_metadata_source);
  }
  return false;
}

// The record as the file holds it: credentials still in their stored form.
std::optional<StoredSettings> parse_settings(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  StoredSettings s;
  for (const MemberRow& row : kMembers) {
    // A repeated key refuses the file rather than letting the first or last value win. Only the
    // table's keys are counted: an unlisted key may appear, even twice, and is then lost at the
    // next save, which writes the table's members alone.
    if (doc->count(row.key) > 1) return std::nullopt;
    if (!read_member(row, doc->find_first(row.key), s)) return std::nullopt;
  }
  return s;
}

bool settings_text_accepted(std::string_view text) { return parse_settings(text).has_value(); }

// A data folder set in the handle wins over the per-user one. With none, loads read sealed
// credentials as none and a save of a set credential fails.
std::optional<std::string> key_folder(const AppHandle& app) {
  if (app.data_dir) return *app.data_dir;
  auto dir = platform::app_data_dir();
  if (!dir) return std::nullopt;
  return *dir;
}

// Stored forms to plain text. A protected form that cannot be opened reads as
// none and is kept aside, so a save can write it back unchanged.
void reveal_credentials(const std::optional<std::string>& folder, StoredSettings& s) {
  for (const MemberRow& row : kMembers) {
    if (row.form != Form::Credential) continue;
    Text& value = s.*row.text;
    if (!value || !value->starts_with(kProtectedMarker)) continue;
    // Stays none whichever step fails: no key folder, text after the marker that isn't base64, or
    // bytes that the key doesn't open. All three end in the branch that keeps the sealed form.
    std::optional<std::string> plain;
    if (folder)
      if (auto sealed =
              platform::base64_decode(std::string_view(*value).substr(kProtectedMarker.size())))
        plain = platform::unprotect_data(*folder, *sealed);
    // Opened bytes must also be valid UTF-8, since they go on as text; otherwise they are treated
    // like a form that did not open.
    if (plain && platform::is_valid_utf8(*plain)) {
      value = std::move(plain);
    } else {
      // Moving from an optional leaves it holding a moved-from string, not none, hence the reset
      // after it. The value must be none, because a save writes the kept form only for an unset
      // credential.
      s.unreadable.*row.unreadable = std::move(value);
      value.reset();
    }
  }
}

// The one reader of settings.json's text, for both modes: the record with
// its credentials opened with the key in `folder`, or the defaults when there
// is no text or it is not a settings record.
StoredSettings settings_from_text(const std::optional<std::string>& text,
                                  const std::optional<std::string>& folder) {
  if (!text) return {};
  auto parsed = parse_settings(*text);
  if (!parsed) return {};
  reveal_credentials(folder, *parsed);
  // StoredSettings declares a destructor and so has no implicit move: this copies the record, and
  // the parsed one wipes its own credentials as it goes out of scope.
  return std::move(*parsed);
}

StoredSettings load_locked(const AppHandle& app, const StoreLock& lock) {
  return settings_from_text(load_store_text(lock), key_folder(app));
}

nlohmann::ordered_json text_json(const Text& t) {
  return t ? nlohmann::ordered_json(*t) : nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> credential_json(const AppHandle& app, const StoredSettings& s,
                                               const MemberRow& row) {
  const Text& value = s.*row.text;
  // An unset credential needs no key, so a record without credentials can be saved even when the
  // key folder is unusable. A kept sealed form goes back as read, for example
  // "protected:not*base64" as the same text; with no kept form the member is null.
  if (!value) return text_json(s.unreadable.*row.unreadable);
  const auto folder = key_folder(app);
  if (!folder) return fail("couldn't protect the stored credentials: unknown path");
  auto sealed = platform::protect_data(*folder, *value);
  if (!sealed) return fail("couldn't protect the stored credentials: " + sealed.error());
  return nlohmann::ordered_json(std::string(kProtectedMarker) + platform::base64_encode(*sealed));
}

Result<nlohmann::ordered_json> member_json(const AppHandle& app, const StoredSettings& s,
                                           const MemberRow& row) {
  switch (row.form) {
    case Form::Credential:
      return credential_json(app, s, row);
    case Form::Plain:
      return text_json(s.*row.text);
    case Form::TvSource:
      return nlohmann::ordered_json(to_text(s.tv_metadata_source));
    case Form::MovieSource:
      return nlohmann::ordered_json(to_text(s.movie_metadata_source));
  }
  return nlohmann::ordered_json(nullptr);
}

Status save_locked(const AppHandle& app, const StoreLock& lock, const StoredSettings& s) {
  // ordered_json keeps the order of insertion, where plain nlohmann::json would sort the keys;
  // that is what makes the table's order the file's order.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const MemberRow& row : kMembers) {
    auto value = member_json(app, s, row);
    // Leaving here, before the store is written, means that one credential that can't be sealed
    // keeps the file as it was.
    if (!value) return fail(value.error());
    out[std::string(row.key)] = std::move(*value);
  }
  return save_store_value(lock, out, settings_text_accepted);
}

template <typename Change>
Status change_settings(const AppHandle& app, Change change) {
  // One lock spans the load and the save. With a lock for each, two writers could load the same
  // record and the later save would undo the earlier change.
  auto lock = lock_store(app, StoreFile::Settings);
  if (!lock) return fail(lock.error());
  StoredSettings s = load_locked(app, *lock);
  change(s);
  return save_locked(app, *lock, s);
}

Text read_usable(const AppHandle& app, Text StoredSettings::*member) {
  return usable_text(load_settings(app).*member);
}

// Sets a credential to the trimmed text, or removes it when that is empty.
void set_trimmed_credential(StoredSettings& s, Text StoredSettings::*member,
                            std::string_view text) {
  const std::string_view trimmed = unicode::trim_white_space(text);
  // The kept sealed form is cleared along with the value. If it stayed, removing a credential
  // would bring the old form back at the next save, since an unset credential is written from it.
  s.*member = trimmed.empty() ? Text() : Text(std::string(trimmed));
  (s.unreadable.*credential_row(member).unreadable).reset();
}

Status save_credential(const AppHandle& app, Text StoredSettings::*member, std::string_view text) {
  return change_settings(app, [&](StoredSettings& s) { set_trimmed_credential(s, member, text); });
}

Status save_scheme(const AppHandle& app, Text StoredSettings::*member, std::string_view scheme) {
  return change_settings(app, [&](StoredSettings& s) {
    // Trimmed only to see whether it is blank. Spaces can be part of a scheme, so " {n} " is kept
    // with both, while "  " removes it.
    s.*member = unicode::trim_white_space(scheme).empty() ? Text() : Text(std::string(scheme));
  });
}

std::string unknown_variant(std::string_view received, std::string_view expected) {
  return fmt::format("unknown variant `{}`, expected {}", received, expected);
}

constexpr std::string_view kTvExpected = "one of `tmdb`, `tvmaze`, `omdb`";
constexpr std::string_view kMovieExpected = "`tmdb` or `omdb`";

// settings.json by the command line's own folder rule: the per-user folders,
// nothing created, no lock (window mode's writes replace the file whole).
StoredSettings cli_settings() {
  const auto folder = platform::app_config_dir();
  if (!folder || !check_config_folder(*folder)) return {};
  const auto text =
      read_store_file(platform::path_join(*folder, store_file_name(StoreFile::Settings)));
  // Without a data folder the record is still read: sealed credentials come out as none, plain
  // ones as they stand.
  const auto data = platform::app_data_dir();
  return settings_from_text(text, data ? std::optional<std::string>(*data) : std::nullopt);
}

}  // namespace

// Each copy of the record wipes its own credentials. The forms kept in `unreadable` are left
// alone, as they are still sealed.
StoredSettings::~StoredSettings() {
  for (const MemberRow& row : kMembers)
    if (row.form == Form::Credential) platform::wipe_secret(this->*row.text);
}

std::string_view to_text(TvMetadataSource source) {
  switch (source) {
    case TvMetadataSource::Tvmaze:
      return "tvmaze";
    case TvMetadataSource::Omdb:
      return "omdb";
    case TvMetadataSource::Tmdb:
      break;
  }
  return "tmdb";
}

std::string_view to_text(MovieMetadataSource source) {
  return source == MovieMetadataSource::Omdb ? "omdb" : "tmdb";
}

Text usable_text(const Text& stored) {
  if (!stored || unicode::trim_white_space(*stored).empty()) return std::nullopt;
  return stored;
}

StoredSettings load_settings(const AppHandle& app) {
  auto lock = lock_store(app, StoreFile::Settings);
  if (lock) return load_locked(app, *lock);
  // Saves replace the file whole, so it reads whole even unlocked.
  const auto path = settings_path(app);
  return path ? settings_from_text(read_store_text(*path), key_folder(app)) : StoredSettings{};
}

// Writes the caller's record over whatever the file holds by now, so changes saved since that
// record was loaded are lost. For a single member, change_settings avoids this by loading under
// the same lock.
Status save_settings(const AppHandle& app, const StoredSettings& settings) {
  auto lock = lock_store(app, StoreFile::Settings);
  if (!lock) return fail(lock.error());
  return save_locked(app, *lock, settings);
}

Text stored_tmdb_token(const AppHandle& app) {
  return read_usable(app, &StoredSettings::tmdb_token);
}
Text stored_omdb_api_key(const AppHandle& app) {
  return read_usable(app, &StoredSettings::omdb_api_key);
}
Text stored_opensubtitles_api_key(const AppHandle& app) {
  return read_usable(app, &StoredSettings::opensubtitles_api_key);
}
Text stored_opensubtitles_username(const AppHandle& app) {
  return read_usable(app, &StoredSettings::opensubtitles_username);
}
Text stored_opensubtitles_password(const AppHandle& app) {
  return read_usable(app, &StoredSettings::opensubtitles_password);
}
Text get_last_naming_scheme(const AppHandle& app) {
  return read_usable(app, &StoredSettings::last_naming_scheme);
}
Text get_last_movie_naming_scheme(const AppHandle& app) {
  return read_usable(app, &StoredSettings::last_movie_naming_scheme);
}
Text get_theme(const AppHandle& app) { return read_usable(app, &StoredSettings::theme); }

bool has_opensubtitles_password(const AppHandle& app) {
  return stored_opensubtitles_password(app).has_value();
}

TvMetadataSource get_tv_metadata_source(const AppHandle& app) {
  return load_settings(app).tv_metadata_source;
}

MovieMetadataSource get_movie_metadata_source(const AppHandle& app) {
  return load_settings(app).movie_metadata_source;
}

Status save_theme(const AppHandle& app, std::string_view theme) {
  return change_settings(app, [&](StoredSettings& s) {
    const std::string_view trimmed = unicode::trim_white_space(theme);
    // Done here rather than by set_trimmed_credential, which looks up a credential row: for the
    // theme that lookup would fall back to the first row and clear the TMDB token's kept form.
    s.theme = trimmed.empty() ? Text() : Text(std::string(trimmed));
  });
}

Status save_tmdb_token(const AppHandle& app, std::string_view token) {
  return save_credential(app, &StoredSettings::tmdb_token, token);
}
Status save_omdb_api_key(const AppHandle& app, std::string_view key) {
  return save_credential(app, &StoredSettings::omdb_api_key, key);
}
Status save_opensubtitles_api_key(const AppHandle& app, std::string_view key) {
  return save_credential(app, &StoredSettings::opensubtitles_api_key, key);
}

Status save_last_naming_scheme(const AppHandle& app, std::string_view scheme) {
  return save_scheme(app, &StoredSettings::last_naming_scheme, scheme);
}
Status save_last_movie_naming_scheme(const AppHandle& app, std::string_view scheme) {
  return save_scheme(app, &StoredSettings::last_movie_naming_scheme, scheme);
}

Status save_tv_metadata_source(const AppHandle& app, TvMetadataSource source) {
  return change_settings(app, [&](StoredSettings& s) { s.tv_metadata_source = source; });
}
Status save_movie_metadata_source(const AppHandle& app, MovieMetadataSource source) {
  return change_settings(app, [&](StoredSettings& s) { s.movie_metadata_source = source; });
}

Status save_opensubtitles_login(const AppHandle& app, std::string_view username,
                                std::string_view password) {
  return change_settings(app, [&](StoredSettings& s) {
    constexpr auto user = &StoredSettings::opensubtitles_username;
    constexpr auto pass = &StoredSettings::opensubtitles_password;
    // Tested for exact emptiness, not blankness: "" and "" remove the login, while " " and "\t"
    // fall through and change nothing.
    if (username.empty() && password.empty()) {
      set_trimmed_credential(s, user, "");
      set_trimmed_credential(s, pass, "");
      return;
    }
    // A blank text is skipped because set_trimmed_credential would take it as a removal. With me
    // and pw stored, "you" and "" give you and pw. A skipped member also keeps its sealed form if
    // that couldn't be opened.
    if (!unicode::trim_white_space(username).empty()) set_trimmed_credential(s, user, username);
    if (!unicode::trim_white_space(password).empty()) set_trimmed_credential(s, pass, password);
  });
}

Result<TvMetadataSource> tv_metadata_source_arg(const json::Value& value) {
  if (!value.is_string())
    return fail(fmt::format("invalid type: {}, expected {}", value.type_name(), kTvExpected));
  if (auto source = tv_source_from(value.text)) return *source;
  return fail(unknown_variant(value.text, kTvExpected));
}

Result<MovieMetadataSource> movie_metadata_source_arg(const json::Value& value) {
  if (!value.is_string())
    return fail(fmt::format("invalid type: {}, expected {}", value.type_name(), kMovieExpected));
  if (auto source = movie_source_from(value.text)) return *source;
  return fail(unknown_variant(value.text, kMovieExpected));
}

// Each call reads and opens the record again; the result is copied out before the temporary record
// wipes its credentials.
Text cli_stored_tmdb_token() { return usable_text(cli_settings().tmdb_token); }
Text cli_stored_omdb_api_key() { return usable_text(cli_settings().omdb_api_key); }

}  // namespace reelwright::stores
