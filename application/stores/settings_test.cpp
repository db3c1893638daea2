/*
 * Exercises the settings store on real files in a temporary folder. Typically a test puts text in
 * settings.json by hand or through a writer, then checks it through the readers, which load the
 * file again at each call, or as raw text. A fixture points the store's folders into the temporary
 * folder; the tests of the per-user folders steer them with environment variables instead. The
 * umask and the environment belong to the whole process, so tests that change them put them back.
 */
#include "application/stores/settings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "application/stores/presets.h"
#include "core/files/rename_executor.h"
#include "core/platform/data_protection.h"
#include "tests/host/temp_dir.h"

namespace reelwright::stores {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct Fixture {
  // Has to come before `app`, whose paths are built from it: members are initialised in the order
  // they are declared.
  TempDir tmp;
  AppHandle app{.config_dir = tmp.str() + "/cfg", .data_dir = tmp.str() + "/data"};
  void write(std::string_view text) const { tmp.write("cfg/settings.json", text); }
  std::string file() const { return tmp.read("cfg/settings.json"); }
  // A credential as the file would hold it, sealed with the key in the given folder. The store
  // opens with the key in app's data folder, so another folder plays the part of another account.
  std::string sealed(std::string_view plain, const std::string& key_folder) const {
    return "protected:" +
           platform::base64_encode(platform::protect_data(key_folder, plain).value());
  }
};

void expect_defaults(const AppHandle& app) {
  EXPECT_EQ(stored_tmdb_token(app), std::nullopt);
  EXPECT_EQ(stored_omdb_api_key(app), std::nullopt);
  EXPECT_EQ(stored_opensubtitles_api_key(app), std::nullopt);
  EXPECT_EQ(stored_opensubtitles_username(app), std::nullopt);
  EXPECT_FALSE(has_opensubtitles_password(app));
  EXPECT_EQ(get_last_naming_scheme(app), std::nullopt);
  EXPECT_EQ(get_last_movie_naming_scheme(app), std::nullopt);
  EXPECT_EQ(get_theme(app), std::nullopt);
  EXPECT_EQ(get_tv_metadata_source(app), TvMetadataSource::Tmdb);
  EXPECT_EQ(get_movie_metadata_source(app), MovieMetadataSource::Tmdb);
}

TEST(Settings, NoFileGivesDefaultsAndCreatesOnlyTheFolder) {
  Fixture f;
  expect_defaults(f.app);
  EXPECT_TRUE(fs::is_directory(f.tmp.path() / "cfg"));
  EXPECT_FALSE(fs::exists(f.tmp.path() / "cfg/settings.json"));
  EXPECT_FALSE(fs::exists(f.tmp.path() / "data")) << "reading makes no key";
}

TEST(Settings, UnreadableFilesGiveDefaultsAsAWhole) {
  const std::string good = R"("tmdb_token": "tok", "tv_metadata_source": "omdb", "theme": "dark")";
  // The first six break a rule of the record: a repeated key, a source that is null or not one of
  // its texts, or a text member of another type. The rest are refused as text or hold no object.
  // The trailing comma sits in an unlisted member, so the whole text must be valid JSON, not just
  // the parts that are used.
  const std::string cases[] = {
      "{" + good + R"(, "tv_metadata_source2": 1, "tv_metadata_source": "Tvmaze"})",
      "{" + good + R"(, "movie_metadata_source": null})",
      "{" + good + R"(, "movie_metadata_source": "tvmaze"})",
      R"({"tmdb_token": "tok", "tv_metadata_source": "omdb", "theme": 3})",
      "{" + good + R"(, "tmdb_token": "again"})",
      "{" + good + R"(, "last_naming_scheme": ["x"]})",
      "{" + good + R"(, "unlisted": [1, 2,]})",
      "\xEF\xBB\xBF{" + good + "}",
      "{" + good + "} x",
      "{" + good + "}\f",
      "[\"tok\"]",
      "",
      " \n\t ",
  };
  for (const auto& text : cases) {
    Fixture f;
    f.write(text);
    expect_defaults(f.app);
    // The checks in expect_defaults don't say which text they ran on, so the loop stops at the
    // first failure and prints it.
    if (::testing::Test::HasFailure()) FAIL() << text;
  }
}

TEST(Settings, ReadsWhatTheFileMayHold) {
  Fixture f;
  // Keys match by case, so TMDB_TOKEN is just an unlisted key, and x may appear twice because only
  // the table's keys are checked for repeats. The blank credentials are accepted but read as none.
  f.write(R"({"TMDB_TOKEN": "caps", "x": 1, "x": {"y": null},
              "tv_metadata_source": "tvmaze", "omdb_api_key": "",
              "opensubtitles_api_key": " \t ", "last_naming_scheme": "{n} ", "theme": "neon"}
             )");
  EXPECT_EQ(stored_tmdb_token(f.app), std::nullopt);
  EXPECT_EQ(stored_omdb_api_key(f.app), std::nullopt);
  EXPECT_EQ(stored_opensubtitles_api_key(f.app), std::nullopt);
  EXPECT_EQ(get_tv_metadata_source(f.app), TvMetadataSource::Tvmaze);
  EXPECT_EQ(get_movie_metadata_source(f.app), MovieMetadataSource::Tmdb);
  EXPECT_EQ(get_last_naming_scheme(f.app), "{n} ");
  EXPECT_EQ(get_theme(f.app), "neon");
  EXPECT_EQ(load_settings(f.app).omdb_api_key, "") << "the record keeps the stored text";

  ASSERT_TRUE(save_theme(f.app, "neon"));
  EXPECT_EQ(f.file().find("TMDB_TOKEN"), std::string::npos);
}

// Changes one source and expects the two plain credentials to come back sealed, since a save
// rewrites the whole record.
TEST(Settings, WrittenFileToTheByte) {
  Fixture f;
  f.write(R"({"tmdb_token": "plain-token", "opensubtitles_password": "pw", "theme": "dark"})");
  ASSERT_TRUE(save_movie_metadata_source(f.app, MovieMetadataSource::Omdb));
  const std::string text = f.file();
  EXPECT_EQ(text.find("plain-token"), std::string::npos);
  EXPECT_EQ(text.find("\"pw\""), std::string::npos);
  // Sealed text can't be spelled out in advance, so the pattern leaves only that open. regex_match
  // has to cover the whole file, which also rules out a newline after the closing brace.
  const std::regex layout(
      "\\{\n"
      "  \"tmdb_token\": \"protected:[A-Za-z0-9+/]+=*\",\n"
      "  \"omdb_api_key\": null,\n"
      "  \"tv_metadata_source\": \"tmdb\",\n"
      "  \"movie_metadata_source\": \"omdb\",\n"
      "  \"opensubtitles_api_key\": null,\n"
      "  \"opensubtitles_username\": null,\n"
      "  \"opensubtitles_password\": \"protected:[A-Za-z0-9+/]+=*\",\n"
      "  \"last_naming_scheme\": null,\n"
      "  \"last_movie_naming_scheme\": null,\n"
      "  \"theme\": \"dark\"\n"
      "\\}");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
  EXPECT_EQ(stored_tmdb_token(f.app), "plain-token");
  EXPECT_EQ(stored_opensubtitles_password(f.app), "pw");
}

TEST(Settings, WritersTrimCredentialsAndThemeButNotSchemes) {
  Fixture f;
  // Trimming isn't limited to ASCII: the multi-byte character after tok goes here, and the
  // no-break space before light goes below.
  ASSERT_TRUE(save_tmdb_token(f.app, " \t tok\xE3\x80\x80\n"));
  EXPECT_EQ(stored_tmdb_token(f.app), "tok");
  ASSERT_TRUE(save_tmdb_token(f.app, "  "));
  EXPECT_EQ(stored_tmdb_token(f.app), std::nullopt);
  ASSERT_TRUE(save_tmdb_token(f.app, "tok"));
  ASSERT_TRUE(save_tmdb_token(f.app, ""));
  // Asks the record itself, because the reader would give none for a stored "" as well.
  EXPECT_EQ(load_settings(f.app).tmdb_token, std::nullopt);

  ASSERT_TRUE(save_omdb_api_key(f.app, " key "));
  ASSERT_TRUE(save_opensubtitles_api_key(f.app, " os "));
  ASSERT_TRUE(save_theme(f.app, "\u00A0light "));
  ASSERT_TRUE(save_last_naming_scheme(f.app, " {n} - {s00e00} "));
  ASSERT_TRUE(save_last_movie_naming_scheme(f.app, "{t} ({y})"));
  ASSERT_TRUE(save_tv_metadata_source(f.app, TvMetadataSource::Omdb));
  EXPECT_EQ(stored_omdb_api_key(f.app), "key");
  EXPECT_EQ(stored_opensubtitles_api_key(f.app), "os");
  EXPECT_EQ(get_theme(f.app), "light");
  EXPECT_EQ(get_last_naming_scheme(f.app), " {n} - {s00e00} ");
  EXPECT_EQ(get_last_movie_naming_scheme(f.app), "{t} ({y})");
  EXPECT_EQ(get_tv_metadata_source(f.app), TvMetadataSource::Omdb);

  ASSERT_TRUE(save_last_naming_scheme(f.app, " \n "));
  EXPECT_EQ(load_settings(f.app).last_naming_scheme, std::nullopt);
  EXPECT_EQ(stored_omdb_api_key(f.app), "key") << "other members untouched";
}

TEST(Settings, OpenSubtitlesLogin) {
  Fixture f;
  // Both members come from one load, so a pair never mixes two versions of the file.
  auto login = [&] {
    const auto s = load_settings(f.app);
    return std::pair(s.opensubtitles_username, s.opensubtitles_password);
  };
  using Login = std::pair<std::optional<std::string>, std::optional<std::string>>;
  ASSERT_TRUE(save_opensubtitles_login(f.app, " me ", " pw "));
  EXPECT_EQ(login(), Login("me", "pw"));
  // From here each step starts from the login the last one left: an empty password keeps pw, a
  // blank user name keeps you, two blank texts keep both, and only two exactly empty ones remove
  // the login.
  ASSERT_TRUE(save_opensubtitles_login(f.app, "you", ""));
  EXPECT_EQ(login(), Login("you", "pw"));
  ASSERT_TRUE(save_opensubtitles_login(f.app, "  ", "new"));
  EXPECT_EQ(login(), Login("you", "new"));
  ASSERT_TRUE(save_opensubtitles_login(f.app, " ", "\t"));
  EXPECT_EQ(login(), Login("you", "new"));
  EXPECT_TRUE(has_opensubtitles_password(f.app));
  ASSERT_TRUE(save_opensubtitles_login(f.app, "", ""));
  EXPECT_EQ(login(), Login(std::nullopt, std::nullopt));
}

TEST(Settings, CredentialSealedElsewhereReadsAsNoneAndIsKeptAsWritten) {
  Fixture f;
  const std::string foreign = f.sealed("theirs", f.tmp.str() + "/other-user");
  // The asterisk is outside the base64 alphabet, so this one fails at decoding, before any key is
  // used.
  const std::string damaged = "protected:not*base64";
  ASSERT_TRUE(save_omdb_api_key(f.app, "mine"));  // this account's key now exists
  f.write(R"({"tmdb_token": ")" + foreign + R"(", "omdb_api_key": ")" +
          f.sealed("mine", f.tmp.str() + "/data") + R"(", "opensubtitles_api_key": ")" + damaged +
          R"(", "theme": "dark", "tv_metadata_source": "tvmaze"})");
  EXPECT_EQ(stored_tmdb_token(f.app), std::nullopt);
  EXPECT_EQ(stored_opensubtitles_api_key(f.app), std::nullopt);
  EXPECT_EQ(stored_omdb_api_key(f.app), "mine");
  EXPECT_EQ(get_theme(f.app), "dark");
  EXPECT_EQ(get_tv_metadata_source(f.app), TvMetadataSource::Tvmaze);

  // A change to an unrelated member must carry both unopened forms over byte for byte.
  ASSERT_TRUE(save_theme(f.app, "light"));
  EXPECT_NE(f.file().find("\"tmdb_token\": \"" + foreign + "\""), std::string::npos) << f.file();
  EXPECT_NE(f.file().find("\"opensubtitles_api_key\": \"" + damaged + "\""), std::string::npos);
  EXPECT_EQ(stored_tmdb_token(f.app), std::nullopt);

  // Setting or removing the credential replaces the kept form.
  ASSERT_TRUE(save_tmdb_token(f.app, ""));
  ASSERT_TRUE(save_opensubtitles_api_key(f.app, "new"));
  EXPECT_NE(f.file().find("\"tmdb_token\": null"), std::string::npos);
  EXPECT_EQ(f.file().find(damaged), std::string::npos);
  EXPECT_EQ(stored_opensubtitles_api_key(f.app), "new");
}

TEST(Settings, ProtectionFailureWritesNothing) {
  Fixture f;
  // A plain file where the data folder belongs keeps the key from being created, so the failure
  // comes while sealing, before settings.json is written.
  f.tmp.write("data", "a file where the key folder should be");
  f.write(R"({"theme": "dark"})");
  const auto saved = save_tmdb_token(f.app, "secret-token");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "couldn't protect the stored credentials: Not a directory (os error 20)");
  EXPECT_EQ(f.file(), R"({"theme": "dark"})");
  // Without a credential there is nothing to protect.
  EXPECT_TRUE(save_theme(f.app, "light"));
}

// The first case fails because the configuration folder can't be made, the second because a
// directory stands in the file's place. A load reports no error of its own, so in the second case
// it is the write that fails.
TEST(Settings, WriteFailures) {
  Fixture f;
  f.tmp.write("cfg", "a file");
  EXPECT_EQ(save_theme(f.app, "x").error(),
            "couldn't create " + f.tmp.str() + "/cfg: File exists (os error 17)");
  Fixture g;
  fs::create_directories(g.tmp.path() / "cfg/settings.json");
  EXPECT_EQ(save_theme(g.app, "x").error(),
            "couldn't write " + g.tmp.str() + "/cfg/settings.json: Is a directory (os error 21)");
}

TEST(Settings, SourceArguments) {
  auto arg = [](std::string_view text) { return json::parse(text).value(); };
  EXPECT_EQ(tv_metadata_source_arg(arg("\"tvmaze\"")).value(), TvMetadataSource::Tvmaze);
  EXPECT_EQ(tv_metadata_source_arg(arg("\"omdb\"")).value(), TvMetadataSource::Omdb);
  EXPECT_EQ(movie_metadata_source_arg(arg("\"tmdb\"")).value(), MovieMetadataSource::Tmdb);
  EXPECT_EQ(tv_metadata_source_arg(arg("\"TMDB\"")).error(),
            "unknown variant `TMDB`, expected one of `tmdb`, `tvmaze`, `omdb`");
  EXPECT_EQ(movie_metadata_source_arg(arg("\"tvmaze\"")).error(),
            "unknown variant `tvmaze`, expected `tmdb` or `omdb`");
  for (const char* other : {"null", "1", "true", "[\"tmdb\"]", "{\"tmdb\": null}"}) {
    EXPECT_FALSE(tv_metadata_source_arg(arg(other))) << other;
    EXPECT_FALSE(movie_metadata_source_arg(arg(other))) << other;
  }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may make the pointer from getenv invalid.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // None means the variable did not exist, which differs from an empty value; it is then removed
    // rather than set to "".
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Settings, CommandLineReadersUseThePerUserFolders) {
  TempDir tmp;
  ScopedEnv config("XDG_CONFIG_HOME", tmp.str() + "/config");
  ScopedEnv data("XDG_DATA_HOME", tmp.str() + "/share");
  // Has to run before the first save, which creates the folder.
  EXPECT_EQ(cli_stored_tmdb_token(), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp.path() / "config")) << "nothing is created";

  const AppHandle app;  // the per-user folders, as window mode uses them
  ASSERT_TRUE(save_tmdb_token(app, "tok"));
  ASSERT_TRUE(save_omdb_api_key(app, "key"));
  EXPECT_TRUE(fs::exists(tmp.path() / "config/com.reelwright.app/settings.json"));
  EXPECT_TRUE(fs::exists(tmp.path() / "share/com.reelwright.app/credentials.key"));
  // The command-line readers open what window mode sealed, as both look for the key in the same
  // per-user folder.
  EXPECT_EQ(cli_stored_tmdb_token(), "tok");
  EXPECT_EQ(cli_stored_omdb_api_key(), "key");

  tmp.write("config/com.reelwright.app/settings.json",
            R"({"tmdb_token": " x ", "omdb_api_key": " "})");
  EXPECT_EQ(cli_stored_tmdb_token(), " x ");
  EXPECT_EQ(cli_stored_omdb_api_key(), std::nullopt);

  // A FIFO in the file's place gives none at once instead of waiting for a writer.
  const fs::path file = tmp.path() / "config/com.reelwright.app/settings.json";
  // mkfifo fails when the path exists. Opening a pipe for reading normally blocks until a writer
  // comes, so a reader that waited would hang the test rather than fail it.
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(cli_stored_tmdb_token(), std::nullopt);
}

// The program's own folders and files are the user's alone whatever the
// umask; the folders a rename makes in the user's media tree keep the
// umask's modes, as any other program's would.
TEST(Settings, OwnFoldersAndStoresArePrivateWhateverTheUmask) {
  // A path that can't be examined gives 07777, which equals none of the expected modes, so a
  // missing file fails the comparison. The mask keeps the set-id and sticky bits, so those would
  // show as well.
  const auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  // 0000 takes nothing away, so private modes must then come from the program itself; the others
  // check that the result stays the same.
  for (const mode_t mask : {0000, 0002, 0022, 0077}) {
    SCOPED_TRACE(fmt::format("umask {:03o}", mask));
    TempDir tmp;
    ScopedEnv config("XDG_CONFIG_HOME", tmp.str() + "/home/.config");
    ScopedEnv data("XDG_DATA_HOME", tmp.str() + "/home/.local/share");
    const fs::path media = tmp.write("media/a.mkv", "video").parent_path();
    const mode_t old = ::umask(mask);
    const AppHandle app;
    // Only stored here and asserted after the umask is back: a failing ASSERT returns at once and
    // would leave the changed mask to the tests that follow.
    const bool saved = save_tmdb_token(app, "tok") && save_preset(app, "1", "{n}");
    const auto renamed =
        files::execute_rename_plan({{(media / "a.mkv").string(), "Show/S1/a.mkv"}},
                                   files::RenameAction::Move, files::ConflictPolicy::Skip);
    ::umask(old);
    ASSERT_TRUE(saved);
    for (const char* folder :
         {"home", "home/.config", "home/.config/com.reelwright.app", "home/.local",
          "home/.local/share", "home/.local/share/com.reelwright.app"})
      EXPECT_EQ(mode_of(tmp.path() / folder), 0700u) << folder;
    for (const char* file : {"home/.config/com.reelwright.app/settings.json",
                             "home/.config/com.reelwright.app/presets.json",
                             "home/.local/share/com.reelwright.app/credentials.key"})
      EXPECT_EQ(mode_of(tmp.path() / file), 0600u) << file;
    // The move created Show and S1, whose modes follow the mask: 0777 & ~0022 gives 0755, and with
    // 0002 it is 0775.
    EXPECT_EQ(tmp.read("media/Show/S1/a.mkv"), "video");
    for (const char* folder : {"media/Show", "media/Show/S1"})
      EXPECT_EQ(mode_of(tmp.path() / folder), 0777u & ~mask) << folder;
  }
}

}  // namespace
}  // namespace reelwright::stores
