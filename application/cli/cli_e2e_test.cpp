// The real executable on temporary trees: exact streams and exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/cli/usage_text.h"
#include "tests/host/temp_dir.h"

namespace reelwright::cli {
namespace {

namespace fs = std::filesystem;
using reelwright::testing::TempDir;

// What one finished run left behind. The code stays -1 when the fork fails or a signal ends the
// program, so such a run matches no exit code a test expects.
struct Outcome {
  std::string out;
  std::string err;
  int code = -1;
};

// Runs the executable in `cwd` with a home and configuration of its own
// (`home`), so no test sees the real user's settings.
Outcome run_binary(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home,
                   const std::string& executable = REELWRIGHT_EXECUTABLE) {
  // The captured streams get a folder of their own, outside `cwd`, so they never turn up among the
  // files the run lists or renames.
  TempDir streams;
  const fs::path out = streams.path() / "out", err = streams.path() / "err";
  // execve replaces the whole environment with these four entries, so nothing set in the shell
  // that runs the tests reaches the program.
  std::vector<std::string> env_text = {"HOME=" + home.string(),
                                       "XDG_CONFIG_HOME=" + (home / "config").string(),
                                       "XDG_DATA_HOME=" + (home / "data").string(), "LC_ALL=C"};
  // These pointers reach into the strings of `env_text`, which must not grow or change from here
  // on. Both arrays are built before the fork, so the child only makes system calls.
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_text = {executable};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The streams go to files rather than pipes, so the parent can wait for the end first and read
  // afterwards; with pipes, a long output would fill one and block the child for good.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The stream paths are opened before the change of folder, while `executable` is resolved
    // after it: a relative one would be looked up from `cwd`. Any failed step ends the child with
    // 127, which no test here expects.
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
  }
  Outcome run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.code = WEXITSTATUS(status);
  run.out = streams.read("out");
  run.err = streams.read("err");
  return run;
}

// The program opens the stored credentials, so no other process of the
// account may read its memory or have it dumped: while it runs, its /proc
// entries belong to the administrator, not to the account it runs as. Caught
// while it waits to write its plan to a full pipe.
TEST(CliProcess, CannotBeReadOrDumpedByTheAccountsOtherProcesses) {
  TempDir tree;
  fs::permissions(tree.path(), fs::perms::all);  // for the account the run drops to
  // The numbers run from 1001 to 1200, and each file adds a plan line. At about 85 bytes a line,
  // 200 of them make the 17 KB that must overfill the pipe.
  for (int n = 1; n <= 200; ++n)
    tree.write("Some Show Name S01E" + std::to_string(1000 + n) + " Long Episode Title.mkv", "");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::fcntl(out[1], F_SETPIPE_SZ, 4096);  // far less than the plan's 17 KB
  // Run as root, the check below would prove nothing, since the entries of a root process belong
  // to uid 0 anyway. The child then drops to another uid, and the last expectation confirms that
  // it was not 0.
  const uid_t runs_as = ::geteuid() == 0 ? 65534 : ::geteuid();
  std::string folder = tree.str();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // The group ids change first: once the user ids are given up, the process no longer has the
    // right to change its groups.
    if (::dup2(out[1], 1) < 0 || ::setresgid(runs_as, runs_as, runs_as) != 0 ||
        ::setresuid(runs_as, runs_as, runs_as) != 0)
      ::_exit(127);
    char* argv[] = {const_cast<char*>(REELWRIGHT_EXECUTABLE),
                    const_cast<char*>("-rename"),
                    const_cast<char*>("--format"),
                    const_cast<char*>("{n}"),
                    const_cast<char*>("--action"),
                    const_cast<char*>("test"),
                    folder.data(),
                    nullptr};
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::close(out[1]);
  char first = 0;
  // The read waits until the program itself has started and begun to print. Only one byte is
  // taken, so the pipe stays full and the rest of the plan still blocks. If the child dies first,
  // the read returns 0 instead of hanging, as the parent has closed its own writing end.
  ASSERT_EQ(::read(out[0], &first, 1), 1) << "the run printed nothing";
  // Past its first line the run blocks on the pipe, so it is still there.
  struct stat mem {};
  ASSERT_EQ(::stat(("/proc/" + std::to_string(pid) + "/mem").c_str(), &mem), 0);
  EXPECT_EQ(mem.st_uid, 0u) << "dumpable: the account's own processes may read it";
  EXPECT_NE(runs_as, 0u);
  ::kill(pid, SIGKILL);
  ::close(out[0]);
  // Reaps the killed child so that no zombie is left; its status is SIGKILL's doing and says
  // nothing about the test.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Each test gets an empty tree as its working folder and an empty home. Inputs are given relative
// to the tree, so the expected lines hold no temporary path and can be compared whole.
class CliEndToEnd : public ::testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& args) {
    return run_binary(args, tree.path(), home.path());
  }
  TempDir tree;
  TempDir home;
};

// Help wins even after a file argument and goes to standard output with 0. Rejected command lines
// leave standard output empty and exit with 2.
TEST_F(CliEndToEnd, HelpAndRejectedCommandLines) {
  const std::string usage(cli_usage_text());
  Outcome r = run({"a.mkv", "--help"});
  EXPECT_EQ(r.out, usage);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);

  r = run({"-rename", "--format"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: --format needs a value\n\n" + usage);
  EXPECT_EQ(r.code, 2);

  // Arguments are counted from 1 without the program path: "-rename", "--format" and "{n}" are 1
  // to 3, so the file name is 4. Its lone byte E9 is shown as the escape \xe9.
  r = run({"-rename", "--format", "{n}", std::string("caf\xE9.mkv")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: argument 4 is not valid UTF-8 text (\"caf\\xe9.mkv\"); give the folder that "
            "holds it\n");
  EXPECT_EQ(r.code, 2);
}

// Each of the first three cases removes the fault that stopped the one before: no files, then a
// broken scheme, then a missing credential. The fourth shows that the catalogue's name is matched
// whatever its case, and the last gets as far as rendering, where the name yields no {t}.
TEST_F(CliEndToEnd, ChecksComeInTheirFixedOrder) {
  tree.write("v/Show.S01E01.mkv", "");
  struct Case {
    std::vector<std::string> args;
    const char* err;
    int code;
  };
  const Case cases[] = {
      // No file wins over a bad scheme and a missing credential.
      {{"-rename", "--format", "{n", "--db", "tmdb", "missing", "v/.hidden"},
       "error: no files found under the given input(s)\n",
       1},
      {{"-rename", "--format", "{n", "--db", "tmdb", "v"},
       "error: invalid --format expression: syntax error in expression `{n`: missing '}'\n",
       2},
      {{"-rename", "--format", "{n}", "--db", "tmdb", "v"},
       "error: --db tmdb needs a TMDB token already saved through the app's own Fetch Data "
       "Settings\n",
       2},
      {{"-rename", "--format", "{n}", "--db", "OMDB", "v"},
       "error: --db omdb needs an OMDb API key already saved through the app's own Fetch Data "
       "Settings\n",
       2},
      {{"-rename", "--format", "{t}", "v"},
       "warning: couldn't render a name for v/Show.S01E01.mkv (expression yields empty value: "
       "{t}) - skipping\n"
       "error: every file's naming scheme failed to render - nothing to rename\n",
       1},
  };
  // Each message differs from the others, so it also serves to tell which case failed.
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code) << c.err;
  }
  EXPECT_TRUE(fs::exists(tree.path() / "v/Show.S01E01.mkv"));
}

// The plan comes in path order, not argument order: "./Clip.AVI" was given last but sorts before
// "tv/". The hidden folder is passed over, the extension is lowercased, and the target is the bare
// rendered name, without the folder that an applied run shows.
TEST_F(CliEndToEnd, TestRunListsEveryPlannedFileAndTouchesNothing) {
  tree.write("tv/b/Show.Name.S01E02.720p.HDTV.x264-GRP.mkv", "1");
  tree.write("tv/a/S01E05.mkv", "2");  // would not change: still listed
  tree.write("tv/.trash/Old.S01E01.mkv", "3");
  tree.write("Clip.AVI", "4");
  const Outcome r =
      run({"-rename", "--action", "TEST", "--format", "{n}{s00e00}", "tv", "./Clip.AVI"});
  EXPECT_EQ(r.out,
            "./Clip.AVI  ->  Clip AVI.avi\n"
            "tv/a/S01E05.mkv  ->  S01E05.mkv\n"
            "tv/b/Show.Name.S01E02.720p.HDTV.x264-GRP.mkv  ->  Show NameS01E02.mkv\n"
            "3 file(s) would be renamed (--action test: nothing was touched)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(tree.read("tv/b/Show.Name.S01E02.720p.HDTV.x264-GRP.mkv"), "1");
  EXPECT_EQ(tree.read("Clip.AVI"), "4");
}

// One file for each of three outcomes: E01 moves to a free name, E02 finds its target taken, and
// the empty series of E03 gives a target that starts with '/'. Both problem lines go to standard
// error in path order, so "v/Keep" comes before "v/Show.S01E02" although it was given last.
TEST_F(CliEndToEnd, AppliedRunReportsEachOutcomeAndCounts) {
  tree.write("v/Show.S01E01.mkv", "a");
  tree.write("v/Show.S01E02.mkv", "b");
  tree.write("v/Show/S01E02.mkv", "taken");
  tree.write("v/Keep/S01E03.mkv", "c");
  const Outcome r = run({"-rename", "--format", "{n}/{s00e00}", "v/Show.S01E01.mkv",
                         "v/Show.S01E02.mkv", "v/Keep/S01E03.mkv"});
  // "Keep/S01E03.mkv" guesses an empty series: "/S01E03" puts it where it is.
  EXPECT_EQ(r.out,
            "v/Show.S01E01.mkv  ->  v/Show/S01E01.mkv\n"
            "1 renamed, 0 unchanged, 1 skipped, 1 failed\n");
  EXPECT_EQ(r.err,
            "failed: v/Keep/S01E03.mkv (\"/S01E03.mkv\" is not a valid target: contains an empty "
            "path segment (e.g. a leading, trailing, or doubled '/'))\n"
            "skipped (target already exists): v/Show.S01E02.mkv  ->  v/Show/S01E02.mkv\n");
  // A single failure makes the exit code 1 even though another file was renamed; skipped files
  // alone would leave it at 0.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(tree.read("v/Show/S01E01.mkv"), "a");
  EXPECT_EQ(tree.read("v/Show/S01E02.mkv"), "taken");
}

TEST_F(CliEndToEnd, ANameTooLongOrTooCostlyFailsItsFileAndTheRunGoesOn) {
  // A thousand placeholders, each within its own bounds (a megabyte of text,
  // a million operations), together gigabytes or a minute for one name.
  tree.write("v/Show.S01E01.mkv", "a");
  // For this file every condition is false, so the thousand placeholders add nothing and the name
  // is just {n}, "Show".
  tree.write("v/Show.S01E02.mkv", "b");
  struct Case {
    std::string placeholder;
    std::string reason;
  };
  // The first placeholder gives 1,000,000 bytes, already past the 65,536 of the whole name. The
  // second gives no text at all, so only a limit on work can stop it.
  const Case cases[] = {
      {"{if s00e00 == \"S01E01\" { \"x\".repeat(1000000) }}",
       "expression yields a name longer than 64 KiB: "},
      {"{if s00e00 == \"S01E01\" { loop {} }}", "expression takes too long to render: "},
  };
  for (const Case& c : cases) {
    std::string scheme = "{n}";
    for (int i = 0; i < 1000; ++i) scheme += c.placeholder;
    const Outcome r = run({"-rename", "--action", "TEST", "--format", scheme, "v/Show.S01E01.mkv",
                           "v/Show.S01E02.mkv"});
    EXPECT_EQ(r.out,
              "v/Show.S01E02.mkv  ->  Show.mkv\n"
              "1 file(s) would be renamed (--action test: nothing was touched)\n");
    EXPECT_EQ(r.err, "warning: couldn't render a name for v/Show.S01E01.mkv (" + c.reason + scheme +
                         ") - skipping\n");
    // A file left out by a warning does not count against the run as long as another one renders;
    // when none does, the exit code is 1.
    EXPECT_EQ(r.code, 0);
  }
}

// In the first run the scheme gives the file the name it already has, so it is counted but not
// listed. In the second the target belongs to another file, and a skip is no failure.
TEST_F(CliEndToEnd, NothingToChangeAndSkippedConflictsExitZero) {
  tree.write("v/S01E07.mkv", "");
  tree.write("v/Show.S01E08.mkv", "");
  tree.write("v/S01E08.mkv", "");
  Outcome r = run({"-rename", "--format", "{s00e00}", "v/S01E07.mkv"});
  EXPECT_EQ(r.out, "0 renamed, 1 unchanged, 0 skipped, 0 failed\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);

  r = run({"-rename", "--format", "{s00e00}", "v/Show.S01E08.mkv"});
  EXPECT_EQ(r.out, "0 renamed, 0 unchanged, 1 skipped, 0 failed\n");
  EXPECT_EQ(r.err, "skipped (target already exists): v/Show.S01E08.mkv  ->  v/S01E08.mkv\n");
  EXPECT_EQ(r.code, 0);
}

// The scheme has no placeholder, so both files aim at "v/Same.mkv" and "a" gets there first.
// Override covers files from outside the run only: "b" fails rather than being skipped, hence the
// exit code 1.
TEST_F(CliEndToEnd, OverrideNeverReplacesAnotherFileOfTheRun) {
  tree.write("v/a.mkv", "a");
  tree.write("v/b.mkv", "b");
  const Outcome r = run({"-rename", "--conflict", "override", "--format", "Same", "v"});
  EXPECT_EQ(r.out,
            "v/a.mkv  ->  v/Same.mkv\n"
            "1 renamed, 0 unchanged, 0 skipped, 1 failed\n");
  EXPECT_EQ(r.err,
            "failed: v/b.mkv (\"v/Same.mkv\" is another file of this rename; overriding it would "
            "lose that file)\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(tree.read("v/Same.mkv"), "a");
  EXPECT_EQ(tree.read("v/b.mkv"), "b");
}

TEST_F(CliEndToEnd, NonUtf8NamesRenameTheirOwnFiles) {
  // Two names that read the same once made text; each must move itself.
  tree.write(std::string("v/caf\xE9.S01E01.mkv"), "e9");
  // Decoded with replacement, both names become "caf" and U+FFFD. Looking a source up by that text
  // could move the wrong file, so the contents checked below tell which file went where.
  tree.write(std::string("v/caf\xE8.S01E02.mkv"), "e8");
  const Outcome r = run({"-rename", "--format", "{s00e00} {n}", "v"});
  EXPECT_EQ(r.out,
            "v/caf\\xe8.S01E02.mkv  ->  v/S01E02 caf\uFFFD.mkv\n"
            "v/caf\\xe9.S01E01.mkv  ->  v/S01E01 caf\uFFFD.mkv\n"
            "2 renamed, 0 unchanged, 0 skipped, 0 failed\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(tree.read("v/S01E01 caf\uFFFD.mkv"), "e9");
  EXPECT_EQ(tree.read("v/S01E02 caf\uFFFD.mkv"), "e8");
}

TEST_F(CliEndToEnd, EachReportLineNamesItsOwnFile) {
  // A name that is not UTF-8, its valid twin with U+FFFD, and a name that
  // spells the escape out: three files, three different lines.
  tree.write("v/Clip\xFF.mkv", "bytes");
  tree.write("v/Clip\uFFFD.mkv", "twin");
  // Its backslash is doubled in the report, which keeps it apart from the escaped byte FF. By
  // bytes it also sorts first (5C, then EF of U+FFFD, then FF), so it is the one that gets the
  // name.
  tree.write("v/Clip\\xff.mkv", "spelled");
  const Outcome r = run({"-rename", "--format", "Same", "v"});
  EXPECT_EQ(r.out,
            "v/Clip\\\\xff.mkv  ->  v/Same.mkv\n"
            "1 renamed, 0 unchanged, 2 skipped, 0 failed\n");
  EXPECT_EQ(r.err,
            "skipped (target already exists): v/Clip\uFFFD.mkv  ->  v/Same.mkv\n"
            "skipped (target already exists): v/Clip\\xff.mkv  ->  v/Same.mkv\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(tree.read("v/Same.mkv"), "spelled");
  EXPECT_EQ(tree.read("v/Clip\xFF.mkv"), "bytes");
  EXPECT_EQ(tree.read("v/Clip\uFFFD.mkv"), "twin");
}

TEST_F(CliEndToEnd, ControlCharactersInNamesAreWrittenOut) {
  // Retitles and clears the terminal, asks it to answer (C1 CSI), then forges
  // a line of its own.
  const std::string name =
      "x\x1B]0;owned\x07\x1B[2J\xC2\x9B"
      "6n\x7F\nfailed: y\tz\r";
  // C2 9B is one character, U+009B, and is shown as its two bytes. The literal above is split
  // after \x9B because a hex escape takes in all the hex digits that follow, and '6' is one.
  const std::string shown = "x\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b6n\\x7f\\nfailed: y\\tz\\r";
  tree.write("v/" + name + ".mkv", "");
  // The é in the scheme is printable and must come through unescaped. It also makes the new name
  // differ from the old, so the applied run below has something to rename.
  Outcome r = run({"-rename", "--action", "test", "--format", "{name} \xC3\xA9", "v"});
  EXPECT_EQ(r.out, "v/" + shown + ".mkv  ->  " + shown + " \xC3\xA9.mkv\n" +
                       "1 file(s) would be renamed (--action test: nothing was touched)\n");
  EXPECT_EQ(r.code, 0);

  r = run({"-rename", "--format", "{name} \xC3\xA9", "v"});
  EXPECT_EQ(r.out, "v/" + shown + ".mkv  ->  v/" + shown + " \xC3\xA9.mkv\n" +
                       "1 renamed, 0 unchanged, 0 skipped, 0 failed\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  // Escaping is for the report only: on disk the new name keeps the raw control characters.
  EXPECT_TRUE(fs::exists(tree.path() / "v" / (name + " \xC3\xA9.mkv")));
}

// A link's relative target is resolved from the link's own folder. Storing "v/Show.S01E01.mkv" as
// given would lead from v/Show/ to v/Show/v/Show.S01E01.mkv, which does not exist; reading through
// the link shows that it reaches the source.
TEST_F(CliEndToEnd, SymlinksFromRelativeInputsPointAtTheSource) {
  tree.write("v/Show.S01E01.mkv", "video");
  const Outcome r = run({"-rename", "--action", "symlink", "--format", "{n}/{s00e00}", "v"});
  EXPECT_EQ(r.out,
            "v/Show.S01E01.mkv  ->  v/Show/S01E01.mkv\n"
            "1 renamed, 0 unchanged, 0 skipped, 0 failed\n");
  EXPECT_EQ(r.code, 0);
  // Needed beside the read below, which a plain copy of the file would pass as well.
  EXPECT_TRUE(fs::is_symlink(tree.path() / "v/Show/S01E01.mkv"));
  EXPECT_EQ(tree.read("v/Show/S01E01.mkv"), "video");
}

TEST(WindowModule, IsLoadedFromTheExecutablesFolderOnly) {
  // A copy of the program without its window module, started in the build
  // folder, which holds one: window mode cannot start, whatever the folder,
  // and the message names both places looked in.
  TempDir alone, home;
  const fs::path copy = alone.path() / "reelwright";
  fs::copy_file(REELWRIGHT_EXECUTABLE, copy);
  // No arguments means window mode. The working folder is the one that holds a module, so a search
  // that tried the current folder would find it and the run would not end with this error.
  const Outcome r =
      run_binary({}, fs::path(REELWRIGHT_EXECUTABLE).parent_path(), home.path(), copy.string());
  EXPECT_EQ(r.code, 101);
  EXPECT_TRUE(
      r.err.starts_with("error while running Reelwright: the window module cannot be "
                        "loaded: " +
                        alone.str() + "/reelwright-window.so: "))
      << r.err;
  // The second place is ../lib/reelwright as seen from the program's folder: for a program in
  // /usr/bin, that is /usr/lib/reelwright.
  const std::string installed =
      alone.path().parent_path().string() + "/lib/reelwright/reelwright-window.so: ";
  EXPECT_NE(r.err.find(installed), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(WindowModule, OneBesideThatDoesNotLoadIsReportedNotPassedOver) {
  // A stale or broken module beside the program must not be hidden by a
  // search further on.
  TempDir root, home;
  // The extra "bin" level keeps the second place, lib/reelwright beside it, inside this test's own
  // folder.
  fs::create_directories(root.path() / "bin");
  const fs::path copy = root.path() / "bin/reelwright";
  fs::copy_file(REELWRIGHT_EXECUTABLE, copy);
  root.write("bin/reelwright-window.so", "not a module");
  const Outcome r = run_binary({}, root.path(), home.path(), copy.string());
  EXPECT_EQ(r.code, 101);
  EXPECT_TRUE(
      r.err.starts_with("error while running Reelwright: the window module cannot be "
                        "loaded: " +
                        root.str() + "/bin/reelwright-window.so: "))
      << r.err;
  // Only the first place is named, which shows that the search ended at the module it found there.
  EXPECT_EQ(r.err.find("lib/reelwright"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace reelwright::cli
