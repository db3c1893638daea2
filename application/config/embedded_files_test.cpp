/*
 * Runs lookups against small tables, most of them compressed on the spot, and checks which file
 * answers, with what type and bytes, and how failures come back. The last test passes such a table
 * through generated_context and checks the built-in window settings beside it. A table only points
 * into its PageFiles, so a test keeps that object in a variable for as long as it uses the table.
 */
#include "application/config/embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "application/config/app_config.h"

namespace reelwright::config {
namespace {

// Compressed copies live as long as the fixture, as the table only points at them.
class PageFiles {
 public:
  void add(std::string_view path, std::string_view content) {
    auto& out = blobs_.emplace_back(BrotliEncoderMaxCompressedSize(content.size()) + 16, 0);
    std::size_t size = out.size();
    ASSERT_TRUE(BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
        reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data()));
    out.resize(size);
    files_.push_back({paths_.emplace_back(path), out});
  }
  EmbeddedFileTable table() const { return EmbeddedFileTable(files_); }

 private:
  // Deques, because adding at the end leaves earlier elements where they are. In a vector, growth
  // would move short strings, whose text can lie inside the object, and leave the views in files_
  // dangling.
  std::deque<std::string> paths_;
  std::deque<std::vector<std::uint8_t>> blobs_;
  std::vector<EmbeddedFile> files_;
};

PageFiles page() {
  PageFiles p;
  p.add("/index.html", "<!doctype html>start");
  p.add("/assets/index-abc.css", "body{}");
  p.add("/assets/index-def.js", "export{}");
  p.add("/about.html", "about");
  p.add("/docs/index.html", "docs");
  return p;
}

TEST(EmbeddedFiles, LookupOrderAndFallback) {
  auto files = page();
  auto table = files.table();
  struct Case {
    std::string_view request, served, type;
  } cases[] = {
      {"/", "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {"/episodes", "index.html", "text/html"},
      {"/assets/missing.js", "index.html", "text/html"},
      {"/assets/index-abc.css", "assets/index-abc.css", "text/css"},
      {"/assets/index-def.js", "assets/index-def.js", "text/javascript"},
      {"/about", "about.html", "text/html"},
      {"/about/", "about.html", "text/html"},
      {"/docs", "docs/index.html", "text/html"},
      {"assets/index-abc.css", "assets/index-abc.css", "text/css"},
  };
  for (const auto& c : cases) {
    auto got = table.lookup(c.request);
    ASSERT_TRUE(got.has_value()) << c.request << ": " << got.error();
    EXPECT_EQ(got->path, c.served) << c.request;
    EXPECT_EQ(got->content_type, c.type) << c.request;
  }
  EXPECT_EQ(table.lookup("/assets/index-abc.css")->bytes, "body{}");
  EXPECT_EQ(table.lookup("/nothing")->bytes, "<!doctype html>start");
}

TEST(EmbeddedFiles, DamagedOrMissingStartPageIsAnError) {
  EmbeddedFileTable empty({});
  EXPECT_FALSE(empty.lookup("/").has_value());

  static constexpr std::uint8_t kCut[] = {0x1b, 0x03, 0x00};
  EmbeddedFileTable damaged({{"/index.html", kCut}});
  auto got = damaged.lookup("/");
  // The error may only be read when there is no value, so the test stops here if decoding went
  // through.
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "the embedded file is damaged");
}

TEST(GeneratedContext, OneMainWindowAndTheTableTakenOver) {
  auto files = page();
  auto context = generated_context(files.table());
  ASSERT_TRUE(context.has_value()) << context.error();
  ASSERT_EQ(context->config.windows.size(), 1u);
  const auto& w = context->config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Reelwright");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1100, 720));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(720, 480));
  EXPECT_EQ(context->config.identifier, "com.reelwright.app");
  // 16 x 16 pixels at four bytes each make 1,024.
  EXPECT_EQ(context->default_window_icon.size(), 1024u);
  EXPECT_EQ(context->files.size(), 5u);

  // An empty table has no index.html to fall back to, so the call fails before it builds any of
  // the context.
  EXPECT_FALSE(generated_context(EmbeddedFileTable({})).has_value());
}

}  // namespace
}  // namespace reelwright::config
