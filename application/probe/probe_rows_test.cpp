/*
 * Runs probe_rows on a real MP4 from the test data, a text file and a missing path, then checks
 * the rows and their exact JSON text. A last test fills a MediaProbeInfo by hand to reach values
 * that are not finite.
 */
#include "application/probe/probe_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/json/json_text.h"
#include "tests/host/temp_dir.h"

namespace reelwright {
namespace {

// Anchored at the source directory, so the tests do not depend on the working directory.
const std::filesystem::path kMp4 =
    std::filesystem::path(REELWRIGHT_SOURCE_DIR) / "core" / "files" / "testdata" / "h264_aac.mp4";

std::string dump(const ProbeResult& row) { return json::compact_text(row); }

TEST(ProbeRows, OneRowPerPathInOrderWithPathsAsGiven) {
  testing::TempDir dir;
  auto text = dir.write("notes.txt", "hello");
  std::string missing = (dir.path() / "missing.mkv").string();
  auto rows = probe_rows({kMp4.string(), missing, text.string(), kMp4.string()});
  // Fatal on failure, because the checks below index four rows.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].path, kMp4.string());
  EXPECT_EQ(rows[0].probe.container, "MP4");
  EXPECT_EQ(rows[1].path, missing);
  // A missing file still gets a row, with a zero size, so rows stay aligned with the paths.
  EXPECT_EQ(rows[1].probe.file_size, "0 B");
  EXPECT_EQ(rows[2].probe.file_size_bytes, 5u);
  EXPECT_EQ(rows[3].probe.container, "MP4");
  EXPECT_TRUE(probe_rows({}).empty());
}

TEST(ProbeRows, JsonKeysInOrderWithNulls) {
  testing::TempDir dir;
  auto text = dir.write("notes.txt", "hello");
  auto rows = probe_rows({text.string(), kMp4.string()});
  // The path goes through the JSON writer here as well, so that any character needing an escape
  // matches.
  EXPECT_EQ(dump(rows[0]),
            R"({"path":)" + nlohmann::json(text.string()).dump() +
                R"(,"probe":{"fileSizeBytes":5,"durationSeconds":null,"width":null,"height":null,)"
                R"("frameRate":null,"videoCodec":null,"audioCodec":null,"container":null,)"
                R"("resolution":null,"duration":null,"fileSize":"5 B"}})");
  // 5827 bytes divided by 1024 is about 5.69, shown as 5.7 KB, and 1.001 seconds is shown as 0:01.
  EXPECT_EQ(dump(rows[1]),
            R"({"path":)" + nlohmann::json(kMp4.string()).dump() +
                R"(,"probe":{"fileSizeBytes":5827,"durationSeconds":1.001,"width":64,"height":48,)"
                R"("frameRate":23.0,"videoCodec":"H.264","audioCodec":"AAC","container":"MP4",)"
                R"("resolution":"SD","duration":"0:01","fileSize":"5.7 KB"}})");
}

TEST(ProbeRows, NumbersThatAreNotFiniteAreNull) {
  // Both optionals set below hold a value, so this covers a different case from the absent fields
  // above.
  files::MediaProbeInfo info;
  info.duration_seconds = std::numeric_limits<double>::infinity();
  info.frame_rate = std::nan("");
  nlohmann::ordered_json j = info;
  EXPECT_TRUE(j["durationSeconds"].is_null());
  EXPECT_TRUE(j["frameRate"].is_null());
}

}  // namespace
}  // namespace reelwright
