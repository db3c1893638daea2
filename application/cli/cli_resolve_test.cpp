/*
 * Checks how a path becomes bindings, how bindings become new names, and that the two forms of a
 * run's result agree. The binding tests flatten each result into an ordered map of strings, so a
 * whole set is compared at once and an unexpected extra name fails as surely as a wrong value.
 * Catalogue answers come from a fake whose recorded calls show what was asked. The run tests send
 * a list of files through the plan and through the joined names, with all output captured in a
 * temporary file, and reduce both to the same pairs and warnings.
 */
#include "application/cli/cli_resolve.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "core/platform/file_handle.h"
#include "tests/host/temp_dir.h"

namespace reelwright::cli {
namespace {

namespace fs = std::filesystem;
using Texts = std::map<std::string, std::string>;

// Relies on each binding holding text, numbers included: season 1 is bound as "1". The ordered map
// makes comparison independent of the order in which names were bound.
Texts texts_of(const format::NamingBindings& bindings) {
  Texts out;
  for (const auto& [name, value] : bindings) out[name] = value.as_text();
  return out;
}

// With the default argument both lookup functions are empty, so the binding code stops after the
// guesses and the result rests on the path alone.
Texts bindings_of(const std::string& path, const CliLookups& lookups = {}) {
  return texts_of(cli_file_bindings(path, lookups));
}

TEST(CliFileBindings, FromTheNameAlone) {
  EXPECT_EQ(bindings_of("/v/Show.Name.S01E02.mkv"), (Texts{{"name", "Show.Name.S01E02"},
                                                           {"ext", "mkv"},
                                                           {"n", "Show Name"},
                                                           {"show name", "Show Name"},
                                                           {"s00e00", "S01E02"},
                                                           {"season", "1"},
                                                           {"season number", "1"},
                                                           {"episode", "2"},
                                                           {"episode number", "02"}}));
  // A season/episode mark wins over a year: no movie bindings.
  const Texts tv_with_year = bindings_of("Show.2010.S01E123.mkv");
  // The movie guess is tried only after the episode guess finds nothing, so 2010 in this name
  // never reaches the year bindings.
  EXPECT_EQ(tv_with_year.count("y") + tv_with_year.count("year"), 0u);
  // Padding is to at least two digits: 2 becomes "02", while 123 is kept whole.
  EXPECT_EQ(tv_with_year.at("episode number"), "123");
  EXPECT_EQ(tv_with_year.at("s00e00"), "S01E123");

  EXPECT_EQ(bindings_of("Movie.Title.2010.mkv"), (Texts{{"name", "Movie.Title.2010"},
                                                        {"ext", "mkv"},
                                                        {"n", "Movie Title"},
                                                        {"movie name", "Movie Title"},
                                                        {"y", "2010"},
                                                        {"year", "2010"}}));
  // Only the tag bindings are looked up here, so the episode bindings the same name gets are not
  // compared. Four of the five tags are bound under two names each; the source has just one.
  const Texts tagged = bindings_of("Show.S01E02.1080p.WEB-DL.DDP5.1.H.264-GRP.mkv");
  for (const auto& [name, value] : Texts{{"vf", "1080p"},
                                         {"resolution", "1080p"},
                                         {"source", "WEB-DL"},
                                         {"vc", "H.264"},
                                         {"video codec", "H.264"},
                                         {"ac", "DDP5.1"},
                                         {"audio codec", "DDP5.1"},
                                         {"group", "GRP"},
                                         {"release group", "GRP"}})
    EXPECT_EQ(tagged.at(name), value) << name;
}

TEST(SplitFileName, StemAndLowerCasedExtension) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
  };
  // The last two paths have no file name, so the whole path becomes the stem. A leading dot starts
  // a stem rather than an extension, and a trailing dot leaves an empty one. The row with brackets
  // holds the ASCII neighbours of A-Z and a-z, which lower-casing must leave alone; the rows with
  // bytes from 0x80 up take the full Unicode path instead of the in-place one.
  const Case cases[] = {
      {"d/Clip.AVI", "Clip", "avi"},
      {"d/Notes", "Notes", ""},
      {"d/clip.", "clip", ""},
      {"d/.hidden", ".hidden", ""},
      {"d/a.b.MKV", "a.b", "mkv"},
      {"d/x.ÄVI", "x", "ävi"},
      {"d/x.M\xC4V", "x", "m\uFFFDv"},  // not UTF-8
      {"d/x.Mp4", "x", "mp4"},
      {"d/x.[A-Z]@`{", "x", "[a-z]@`{"},
      {"/", "/", ""},
      {"d/..", "d/..", ""},
  };
  for (const auto& c : cases) {
    const FileNameSplit split = split_file_name(c.path);
    EXPECT_EQ(split.name, c.name) << c.path;
    EXPECT_EQ(split.ext, c.ext) << c.path;
  }
}

// Lookups that answer from fixed values and count their calls.
struct FakeLookups {
  std::optional<CliEpisode> episode;
  std::optional<CliMovie> movie;
  std::vector<std::string> calls;

  // Both functions capture this object's address, so it must outlive the returned lookups and stay
  // where it is. The answers are read at the time of each call, not when the lookups are made.
  CliLookups lookups() {
    return {[this](const std::string& series, std::int32_t season, std::int32_t number) {
              calls.push_back(series + "/" + std::to_string(season) + "/" + std::to_string(number));
              return episode;
            },
            [this](const std::string& title, std::optional<std::int32_t> year) {
              calls.push_back(title + "/" + (year ? std::to_string(*year) : "-"));
              return movie;
            }};
  }
};

TEST(CliFileBindings, FoundEpisodeReplacesNamesKeepsNumbers) {
  FakeLookups fake{CliEpisode{"The Show", "Pilot", "2004-09-22"}, std::nullopt, {}};
  const Texts b = bindings_of("show.s01e02.mkv", fake.lookups());
  // One file leads to exactly one question, asked with the guessed series name rather than the
  // catalogue's.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"show/1/2"});
  EXPECT_EQ(b.at("n"), "The Show");
  EXPECT_EQ(b.at("show name"), "The Show");
  EXPECT_EQ(b.at("t"), "Pilot");
  EXPECT_EQ(b.at("episode name"), "Pilot");
  EXPECT_EQ(b.at("airdate"), "2004-09-22");
  EXPECT_EQ(b.at("s00e00"), "S01E02");

  // An episode without a date leaves the airdate name out altogether instead of binding it to an
  // empty text.
  fake.episode = CliEpisode{"The Show", "Pilot", std::nullopt};
  EXPECT_EQ(bindings_of("show.s01e02.mkv", fake.lookups()).count("airdate"), 0u);

  fake.episode.reset();  // lookup failed or no such episode: the guesses stay
  EXPECT_EQ(bindings_of("show.s01e02.mkv", fake.lookups()), bindings_of("show.s01e02.mkv"));
}

TEST(CliFileBindings, FoundMovieNeverReplacesAGuessedYear) {
  struct Case {
    const char* file;
    std::optional<std::string> release_date;
    Texts expected;  // the bindings that differ from the name-only ones
  };
  // A date that is present but empty still counts as found: airdate is bound to "" and the year,
  // its first four characters, is "" as well. With no date at all, neither name is bound.
  const Case cases[] = {
      {"Film.2009.mkv",
       "2010-07-16",
       {{"n", "Film!"},
        {"movie name", "Film!"},
        {"airdate", "2010-07-16"},
        {"y", "2009"},
        {"year", "2009"}}},
      {"Film.mkv",
       "2010-07-16",
       {{"n", "Film!"},
        {"movie name", "Film!"},
        {"airdate", "2010-07-16"},
        {"y", "2010"},
        {"year", "2010"}}},
      {"Film.mkv",
       "",
       {{"n", "Film!"}, {"movie name", "Film!"}, {"airdate", ""}, {"y", ""}, {"year", ""}}},
      {"Film.mkv", std::nullopt, {{"n", "Film!"}, {"movie name", "Film!"}}},
  };
  for (const auto& c : cases) {
    FakeLookups fake{std::nullopt, CliMovie{"Film!", c.release_date}, {}};
    Texts expected = bindings_of(c.file);
    // Overlaying can add or replace names but not remove them, so a lookup that dropped a
    // name-only binding would fail the comparison.
    for (const auto& [name, value] : c.expected) expected[name] = value;
    EXPECT_EQ(bindings_of(c.file, fake.lookups()), expected) << c.file;
    EXPECT_EQ(fake.calls.size(), 1u);
  }
}

TEST(CliFileBindings, EachSchemeGetsTheFullSetsTextsOfWhatItReads) {
  const char* const schemes[] = {
      "{n} - {s00e00}",
      "{ext}",
      "{show name} {season number}x{episode number} {t}",
      "{vf}.{release group}.{movie name} ({y})",
      "{movie name}",
      "{n.replace(\" \", \".\")}-{airdate}",
      "{if is_def_var(\"episode name\") { \"a\" } else { name }}",
      "{name}{1}",
  };
  const char* const files[] = {
      "/v/Show.Name.S01E02.720p.HDTV.x264-GRP.mkv",
      "/v/Movie.Title.2010.1080p.BluRay.DTS-X.MKV",
      "/v/Film.mkv",
      "/v/notes",
  };
  // The online pass matters even for "{ext}", which reads nothing a guess gives: a present lookup
  // alone makes the guesses run.
  for (const bool online : {false, true}) {
    FakeLookups full_fake{
        CliEpisode{"The Show", "Pilot", "2004-09-22"}, CliMovie{"Film!", "2010-07-16"}, {}};
    // Copied while the call list is still empty, so both fakes record from the same start and
    // their lists can be compared after all schemes and files.
    FakeLookups fake = full_fake;
    for (const char* text : schemes) {
      const auto scheme = format::compile_naming_scheme(text);
      ASSERT_TRUE(scheme.has_value()) << text;
      const format::SchemeBindingNames reads = format::scheme_binding_names(*scheme);
      for (const char* file : files) {
        const CliLookups none;
        const format::NamingBindings full =
            cli_file_bindings(file, online ? full_fake.lookups() : none);
        const format::NamingBindings got =
            cli_file_bindings(file, online ? fake.lookups() : none, *scheme);
        Texts expected;
        for (const auto& [name, value] : full)
          if (reads.reads(name)) expected[name] = value.as_text();
        EXPECT_EQ(texts_of(got), expected) << text << " " << file;
        const auto want = format::render_naming_scheme(*scheme, full);
        const auto have = format::render_naming_scheme(*scheme, got);
        // A failure is compared by its message, so leaving out unread bindings may change neither
        // the rendered text nor the reported error.
        EXPECT_EQ(have ? *have : have.error().display(), want ? *want : want.error().display())
            << text << " " << file;
      }
    }
    // A run with a catalogue asks about every recognised file, whatever
    // its scheme reads.
    EXPECT_EQ(fake.calls, full_fake.calls);
  }
}

// Each result of a run, read into the same shape: the plan, and the test
// run's names end to end, which must give the same pairs and warnings.
struct Resolved {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string warnings;
};

template <class Resolve>
Resolved resolved_by(const std::vector<std::string>& files, const std::string& scheme_text,
                     Resolve&& resolve) {
  // Declared before the file handle, so it is destroyed after it.
  testing::TempDir dir;
  auto err = platform::open_file(
      (dir.path() / "stderr").string(),
      {.access = platform::Access::write, .create = platform::Create::create_or_truncate});
  EXPECT_TRUE(err.has_value());
  // Both streams share one file, so a stray line on standard output would also turn up among the
  // warnings.
  const CliOutput output{platform::TextOutput(*err), platform::TextOutput(*err)};
  const auto scheme = format::compile_naming_scheme(scheme_text);
  EXPECT_TRUE(scheme.has_value());
  Resolved out;
  out.pairs = resolve(files, *scheme, output);
  // Must come before the file is read back, so that text still held by the output is in it.
  output.flush();
  out.warnings = dir.read("stderr");
  return out;
}

Resolved by_plan(const std::vector<std::string>& files, const std::string& scheme) {
  return resolved_by(files, scheme, [](auto files, const auto& compiled, const auto& output) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto& item : resolve_cli_metadata(files::CliFiles(files), compiled, {}, output))
      pairs.emplace_back(item.source, item.new_name);
    return pairs;
  });
}

Resolved by_new_names(const std::vector<std::string>& files, const std::string& scheme) {
  return resolved_by(files, scheme,
                     [](const auto& files, const auto& compiled, const auto& output) {
                       std::vector<std::pair<std::string, std::string>> pairs;
                       const CliNewNames names =
                           resolve_cli_new_names(files::CliFiles(files), compiled, {}, output);
                       // The result holds indexes, not paths, so the source is looked up in the
                       // input list. If files 0 and 2 render as 9 and 11 bytes, the ends are 9 and
                       // 20 and the second name is bytes 9 to 19. Each name is copied because the
                       // view points into a text that dies with this lambda.
                       for (std::size_t k = 0; k < names.named.size(); ++k)
                         pairs.emplace_back(files[names.named[k].file], std::string(names.name(k)));
                       return pairs;
                     });
}

TEST(ResolveCliMetadata, PlansRenderedFilesAndWarnsAboutTheRest) {
  const std::string odd = "/v/caf\xE9.S01E02.MKV";  // not UTF-8
  // Both helpers have the same signature, which lets them stand in one list and face the same
  // expectations.
  for (const auto& resolve : {by_plan, by_new_names}) {
    const Resolved got =
        resolve({"/v/Show.S01E02.mkv", "/v/notes", odd}, "{season number}{show name}");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The native bytes as the source, not the display text.
    EXPECT_EQ(got.pairs, (Pairs{{"/v/Show.S01E02.mkv", "1Show.mkv"}, {odd, "1caf\uFFFD.mkv"}}));
    // The file without a season mark binds neither name the scheme reads. It costs one warning,
    // and the file after it is still handled.
    EXPECT_EQ(got.warnings,
              "warning: couldn't render a name for /v/notes (expression yields empty value: "
              "{season number}{show name}) - skipping\n");
  }
}

// The test run's names are the plan's, name for name, over files that
// render, fail, have no extension or no name, and a scheme's several forms.
TEST(ResolveCliNewNames, SameAsThePlan) {
  std::vector<std::string> files = {"/v/Show.S01E02.mkv",
                                    "/v/notes",
                                    "/v/caf\xE9.S01E02.MKV",
                                    "Movie.Title.2010.mp4",
                                    "/",
                                    "",
                                    "a/.hidden",
                                    "a/b.",
                                    "/v/Show.Name.7.S02E13.720p.HDTV.x264-KILLERS.mkv"};
  // The index is part of the show name, so a name paired with the wrong file shows up as a
  // difference.
  for (int i = 0; i < 300; ++i)  // past the text's first room, so it grows
    files.push_back(fmt::format("/w/Long.Show.Name.{}.S01E{:02}.1080p.WEB-DL-GRP.mkv", i, i % 30));
  // No lookups are passed, so y is bound for the movie file but for none of the episode files.
  for (const std::string scheme :
       {"{n} - {s00e00}", "{season number}{show name}", "{name}", "{n}.{y}", "{n.to_upper()}"}) {
    const Resolved plan = by_plan(files, scheme);
    const Resolved names = by_new_names(files, scheme);
    EXPECT_EQ(names.pairs, plan.pairs) << scheme;
    EXPECT_EQ(names.warnings, plan.warnings) << scheme;
  }
}

}  // namespace
}  // namespace reelwright::cli
