// The user's settings in settings.json: the online services' credentials, the
// catalogues chosen for TV and movies, the last naming schemes and the theme.
//
// Every operation loads the file afresh under the settings lock; writers hold
// the lock from their load to the end of their save. Credentials are plain
// text in memory and protected for the current user in the file; a plain
// credential in the file is still read and is protected by the next save.
// Nothing here ever puts a credential into an error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "application/app_handle.h"
#include "core/common/result.h"
#include "core/json/json.h"

namespace reelwright::stores {

enum class TvMetadataSource { Tmdb, Tvmaze, Omdb };
enum class MovieMetadataSource { Tmdb, Omdb };

// "tmdb", "tvmaze", "omdb": the texts in the file and in command arguments.
[[nodiscard]] std::string_view to_text(TvMetadataSource source);
[[nodiscard]] std::string_view to_text(MovieMetadataSource source);

// The protected forms of credentials that could not be unprotected when the
// file was read (sealed for another account, or damaged). While the matching
// credential is none, save_settings writes the form back exactly as read, so
// it still works for the account that wrote it; the writers below clear it
// whenever they set or remove that credential.
struct UnreadableCredentials {
  std::optional<std::string> tmdb_token;
  std::optional<std::string> omdb_api_key;
  std::optional<std::string> opensubtitles_api_key;
  std::optional<std::string> opensubtitles_username;
  std::optional<std::string> opensubtitles_password;
};

// Members in the order the file holds them.
struct StoredSettings {
  std::optional<std::string> tmdb_token;
  std::optional<std::string> omdb_api_key;
  TvMetadataSource tv_metadata_source = TvMetadataSource::Tmdb;
  MovieMetadataSource movie_metadata_source = MovieMetadataSource::Tmdb;
  std::optional<std::string> opensubtitles_api_key;
  std::optional<std::string> opensubtitles_username;
  std::optional<std::string> opensubtitles_password;
  std::optional<std::string> last_naming_scheme;
  std::optional<std::string> last_movie_naming_scheme;
  std::optional<std::string> theme;
  UnreadableCredentials unreadable;  // not a member of the file's record

  // The credentials, opened, are wiped when the record goes.
  ~StoredSettings();
};

// The stored record, credentials unprotected; the defaults (every text none,
// both sources tmdb) when the file is missing or unreadable. Never fails. A
// caller that needs several members (a source and its credential) reads the
// record once, so they all come from one version of the file.
[[nodiscard]] StoredSettings load_settings(const AppHandle& app);

// The rule of every reader below: the stored text unchanged when it does not
// trim to empty; none otherwise.
[[nodiscard]] std::optional<std::string> usable_text(const std::optional<std::string>& stored);

// Writes all ten members, credentials protected. Fails with the store's path
// and write texts, or with "couldn't protect the stored credentials: {system
// error text}" (the file is then not written).
[[nodiscard]] Status save_settings(const AppHandle& app, const StoredSettings& settings);

// One member of a fresh load_settings, by usable_text.
[[nodiscard]] std::optional<std::string> stored_tmdb_token(const AppHandle& app);
[[nodiscard]] std::optional<std::string> stored_omdb_api_key(const AppHandle& app);
[[nodiscard]] std::optional<std::string> stored_opensubtitles_api_key(const AppHandle& app);
[[nodiscard]] std::optional<std::string> stored_opensubtitles_username(const AppHandle& app);
[[nodiscard]] std::optional<std::string> stored_opensubtitles_password(const AppHandle& app);
[[nodiscard]] std::optional<std::string> get_last_naming_scheme(const AppHandle& app);
[[nodiscard]] std::optional<std::string> get_last_movie_naming_scheme(const AppHandle& app);
// Not checked against the known theme ids.
[[nodiscard]] std::optional<std::string> get_theme(const AppHandle& app);

[[nodiscard]] bool has_opensubtitles_password(const AppHandle& app);
[[nodiscard]] TvMetadataSource get_tv_metadata_source(const AppHandle& app);
[[nodiscard]] MovieMetadataSource get_movie_metadata_source(const AppHandle& app);

// Writers: load, change, save; the save's result. The theme and credentials
// are stored trimmed, the schemes exactly as given; a value that trims to
// empty removes the setting. Every writer saves, even when nothing changed.
[[nodiscard]] Status save_theme(const AppHandle& app, std::string_view theme);
[[nodiscard]] Status save_tmdb_token(const AppHandle& app, std::string_view token);
[[nodiscard]] Status save_omdb_api_key(const AppHandle& app, std::string_view key);
[[nodiscard]] Status save_opensubtitles_api_key(const AppHandle& app, std::string_view key);
[[nodiscard]] Status save_last_naming_scheme(const AppHandle& app, std::string_view scheme);
[[nodiscard]] Status save_last_movie_naming_scheme(const AppHandle& app, std::string_view scheme);
[[nodiscard]] Status save_tv_metadata_source(const AppHandle& app, TvMetadataSource source);
[[nodiscard]] Status save_movie_metadata_source(const AppHandle& app, MovieMetadataSource source);

// Two exactly empty texts remove the login. Otherwise each text that is not
// blank replaces its member (trimmed) and a blank one keeps the stored value.
[[nodiscard]] Status save_opensubtitles_login(const AppHandle& app, std::string_view username,
                                              std::string_view password);

// The "source" argument of the two source commands: exactly one of the texts.
// The error is the cause for the command layer's invalid-argument text, e.g.
// "unknown variant `TMDB`, expected one of `tmdb`, `tvmaze`, `omdb`".
[[nodiscard]] Result<TvMetadataSource> tv_metadata_source_arg(const json::Value& value);
[[nodiscard]] Result<MovieMetadataSource> movie_metadata_source_arg(const json::Value& value);

// For command-line mode: the member of the per-user settings.json, read by the
// same record reader as load_settings, by usable_text. No lock, no folder
// created, none on any failure.
[[nodiscard]] std::optional<std::string> cli_stored_tmdb_token();
[[nodiscard]] std::optional<std::string> cli_stored_omdb_api_key();

}  // namespace reelwright::stores
