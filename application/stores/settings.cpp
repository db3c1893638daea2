#include "application/stores/settings.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "application/stores/store_file.h"
#include "core/common/unicode.h"
#include "core/platform/data_protection.h"
#include "core/platform/path_text.h"
#include "core/platform/user_dirs.h"

namespace reelwright::stores {
namespace {

using Text = std::optional<std::string>;

constexpr std::string_view kProtectedMarker = "protected:";

// The credential members with their kept unreadable forms, in file order.
struct CredentialSlot {
  std::string_view key;
  Text StoredSettings::*value;
  Text UnreadableCredentials::*unreadable;
};
constexpr std::array<CredentialSlot, 5> kCredentials = {{
    {"tmdb_token", &StoredSettings::tmdb_token, &UnreadableCredentials::tmdb_token},
    {"omdb_api_key", &StoredSettings::omdb_api_key, &UnreadableCredentials::omdb_api_key},
    {"opensubtitles_api_key", &StoredSettings::opensubtitles_api_key,
     &UnreadableCredentials::opensubtitles_api_key},
    {"opensubtitles_username", &StoredSettings::opensubtitles_username,
     &UnreadableCredentials::opensubtitles_username},
    {"opensubtitles_password", &StoredSettings::opensubtitles_password,
     &UnreadableCredentials::opensubtitles_password},
}};

struct PlainSlot {
  std::string_view key;
  Text StoredSettings::*value;
};
constexpr std::array<PlainSlot, 3> kPlainTexts = {{
    {"last_naming_scheme", &StoredSettings::last_naming_scheme},
    {"last_movie_naming_scheme", &StoredSettings::last_movie_naming_scheme},
    {"theme", &StoredSettings::theme},
}};

constexpr std::array<std::string_view, 10> kKeys = {"tmdb_token",
                                                    "omdb_api_key",
                                                    "tv_metadata_source",
                                                    "movie_metadata_source",
                                                    "opensubtitles_api_key",
                                                    "opensubtitles_username",
                                                    "opensubtitles_password",
                                                    "last_naming_scheme",
                                                    "last_movie_naming_scheme",
                                                    "theme"};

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

// A string or null member; false when it is another type.
bool read_text(const json::Value& object, std::string_view key, Text& out) {
  const json::Value* v = object.find_last(key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->text;
  return true;
}

// The record as the file holds it: credentials still in their stored form.
std::optional<StoredSettings> parse_settings(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  for (std::string_view key : kKeys)
    if (doc->count(key) > 1) return std::nullopt;
  StoredSettings s;
  for (const auto& c : kCredentials)
    if (!read_text(*doc, c.key, s.*c.value)) return std::nullopt;
  for (const auto& p : kPlainTexts)
    if (!read_text(*doc, p.key, s.*p.value)) return std::nullopt;
  if (const json::Value* v = doc->find_last("tv_metadata_source")) {
    const auto source = v->is_string() ? tv_source_from(v->text) : std::nullopt;
    if (!source) return std::nullopt;
    s.tv_metadata_source = *source;
  }
  if (const json::Value* v = doc->find_last("movie_metadata_source")) {
    const auto source = v->is_string() ? movie_source_from(v->text) : std::nullopt;
    if (!source) return std::nullopt;
    s.movie_metadata_source = *source;
  }
  return s;
}

bool settings_text_accepted(std::string_view text) { return parse_settings(text).has_value(); }

std::optional<std::string> key_folder(const AppHandle& app) {
  if (app.data_dir) return *app.data_dir;
  auto dir = platform::app_data_dir();
  if (!dir) return std::nullopt;
  return *dir;
}

// Stored forms to plain text. A protected form that cannot be opened reads as
// none and is kept aside, so a save can write it back unchanged.
void reveal_credentials(const std::optional<std::string>& folder, StoredSettings& s) {
  for (const auto& c : kCredentials) {
    Text& value = s.*c.value;
    if (!value || !value->starts_with(kProtectedMarker)) continue;
    std::optional<std::string> plain;
    if (folder)
      if (auto sealed =
              platform::base64_decode(std::string_view(*value).substr(kProtectedMarker.size())))
        plain = platform::unprotect_data(*folder, *sealed);
    if (plain && unicode::is_valid_utf8(*plain)) {
      value = std::move(plain);
    } else {
      s.unreadable.*c.unreadable = std::move(value);
      value.reset();
    }
  }
}

StoredSettings load_unlocked(const AppHandle& app) {
  const auto text = load_store_text(app, StoreFile::Settings);
  if (!text) return {};
  auto parsed = parse_settings(*text);
  if (!parsed) return {};
  reveal_credentials(key_folder(app), *parsed);
  return std::move(*parsed);
}

nlohmann::ordered_json text_json(const Text& t) {
  return t ? nlohmann::ordered_json(*t) : nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> credential_json(const AppHandle& app, const StoredSettings& s,
                                               const CredentialSlot& c) {
  const Text& value = s.*c.value;
  if (!value) return text_json(s.unreadable.*c.unreadable);
  const auto folder = key_folder(app);
  if (!folder) return fail("couldn't protect the stored credentials: unknown path");
  auto sealed = platform::protect_data(*folder, *value);
  if (!sealed) return fail("couldn't protect the stored credentials: " + sealed.error());
  return nlohmann::ordered_json(std::string(kProtectedMarker) + platform::base64_encode(*sealed));
}

Status save_unlocked(const AppHandle& app, const StoredSettings& s) {
  // The folder's own failures come before any from the protection.
  if (auto path = settings_path(app); !path) return fail(path.error());
  std::array<nlohmann::ordered_json, kCredentials.size()> sealed;
  for (std::size_t i = 0; i < kCredentials.size(); ++i) {
    auto c = credential_json(app, s, kCredentials[i]);
    if (!c) return fail(c.error());
    sealed[i] = std::move(*c);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["tmdb_token"] = std::move(sealed[0]);
  out["omdb_api_key"] = std::move(sealed[1]);
  out["tv_metadata_source"] = to_text(s.tv_metadata_source);
  out["movie_metadata_source"] = to_text(s.movie_metadata_source);
  out["opensubtitles_api_key"] = std::move(sealed[2]);
  out["opensubtitles_username"] = std::move(sealed[3]);
  out["opensubtitles_password"] = std::move(sealed[4]);
  out["last_naming_scheme"] = text_json(s.last_naming_scheme);
  out["last_movie_naming_scheme"] = text_json(s.last_movie_naming_scheme);
  out["theme"] = text_json(s.theme);
  return save_store_value(app, StoreFile::Settings, out, settings_text_accepted);
}

template <typename Change>
Status change_settings(const AppHandle& app, Change change) {
  auto lock = lock_store(app, StoreFile::Settings);
  if (!lock) return fail(lock.error());
  StoredSettings s = load_unlocked(app);
  change(s);
  return save_unlocked(app, s);
}

Text not_blank(const Text& t) {
  if (!t || unicode::trim_white_space(*t).empty()) return std::nullopt;
  return t;
}

Text read_member(const AppHandle& app, Text StoredSettings::*member) {
  auto lock = lock_store(app, StoreFile::Settings);
  return not_blank(load_unlocked(app).*member);
}

// Sets a credential to the trimmed text, or removes it when that is empty.
void set_trimmed_credential(StoredSettings& s, const CredentialSlot& c, std::string_view text) {
  const std::string_view trimmed = unicode::trim_white_space(text);
  s.*c.value = trimmed.empty() ? Text() : Text(std::string(trimmed));
  (s.unreadable.*c.unreadable).reset();
}

Status save_credential(const AppHandle& app, std::size_t index, std::string_view text) {
  return change_settings(
      app, [&](StoredSettings& s) { set_trimmed_credential(s, kCredentials[index], text); });
}

Status save_scheme(const AppHandle& app, Text StoredSettings::*member, std::string_view scheme) {
  return change_settings(app, [&](StoredSettings& s) {
    s.*member = unicode::trim_white_space(scheme).empty() ? Text() : Text(std::string(scheme));
  });
}

std::string unknown_variant(std::string_view received, std::string_view expected) {
  return fmt::format("unknown variant `{}`, expected {}", received, expected);
}

constexpr std::string_view kTvExpected = "one of `tmdb`, `tvmaze`, `omdb`";
constexpr std::string_view kMovieExpected = "`tmdb` or `omdb`";

Text cli_member(Text StoredSettings::*member) {
  const auto folder = platform::app_config_dir();
  if (!folder) return std::nullopt;
  const std::string path = platform::path_join(*folder, "settings.json");
  const auto text = read_store_file(path);
  if (!text || !unicode::is_valid_utf8(*text)) return std::nullopt;
  auto parsed = parse_settings(*text);
  if (!parsed) return std::nullopt;
  const auto data = platform::app_data_dir();
  reveal_credentials(data ? std::optional<std::string>(*data) : std::nullopt, *parsed);
  return not_blank((*parsed).*member);
}

}  // namespace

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

StoredSettings load_settings(const AppHandle& app) {
  auto lock = lock_store(app, StoreFile::Settings);
  return load_unlocked(app);
}

Status save_settings(const AppHandle& app, const StoredSettings& settings) {
  auto lock = lock_store(app, StoreFile::Settings);
  if (!lock) return fail(lock.error());
  return save_unlocked(app, settings);
}

Text stored_tmdb_token(const AppHandle& app) {
  return read_member(app, &StoredSettings::tmdb_token);
}
Text stored_omdb_api_key(const AppHandle& app) {
  return read_member(app, &StoredSettings::omdb_api_key);
}
Text stored_opensubtitles_api_key(const AppHandle& app) {
  return read_member(app, &StoredSettings::opensubtitles_api_key);
}
Text stored_opensubtitles_username(const AppHandle& app) {
  return read_member(app, &StoredSettings::opensubtitles_username);
}
Text stored_opensubtitles_password(const AppHandle& app) {
  return read_member(app, &StoredSettings::opensubtitles_password);
}
Text get_last_naming_scheme(const AppHandle& app) {
  return read_member(app, &StoredSettings::last_naming_scheme);
}
Text get_last_movie_naming_scheme(const AppHandle& app) {
  return read_member(app, &StoredSettings::last_movie_naming_scheme);
}
Text get_theme(const AppHandle& app) { return read_member(app, &StoredSettings::theme); }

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
    s.theme = trimmed.empty() ? Text() : Text(std::string(trimmed));
  });
}

Status save_tmdb_token(const AppHandle& app, std::string_view token) {
  return save_credential(app, 0, token);
}
Status save_omdb_api_key(const AppHandle& app, std::string_view key) {
  return save_credential(app, 1, key);
}
Status save_opensubtitles_api_key(const AppHandle& app, std::string_view key) {
  return save_credential(app, 2, key);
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
    const CredentialSlot& user = kCredentials[3];
    const CredentialSlot& pass = kCredentials[4];
    if (username.empty() && password.empty()) {
      set_trimmed_credential(s, user, "");
      set_trimmed_credential(s, pass, "");
      return;
    }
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

Text cli_stored_tmdb_token() { return cli_member(&StoredSettings::tmdb_token); }
Text cli_stored_omdb_api_key() { return cli_member(&StoredSettings::omdb_api_key); }

}  // namespace reelwright::stores
