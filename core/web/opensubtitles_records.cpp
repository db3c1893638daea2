#include "core/web/opensubtitles_records.h"

#include "core/web/record_fields.h"

namespace reelwright::web::opensubtitles {
namespace {

using namespace records;

// Absent reads as `fallback`; null or another type is a failure.
Result<std::int64_t> defaulted_i64(const json::Value& object, std::string_view key,
                                   std::int64_t fallback = 0) {
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  if (*m == nullptr) return fallback;
  return i64(**m);
}

Result<bool> defaulted_bool(const json::Value& object, std::string_view key) {
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  if (*m == nullptr) return false;
  if (!(*m)->is_bool()) return fail("expected a boolean");
  return (*m)->boolean;
}

// The object under `key`, never nullptr: absent or null is a failure.
Result<const json::Value*> required_object(const json::Value& object, std::string_view key) {
  Result<const json::Value*> m = member(object, key);
  if (!m) return std::unexpected(m.error());
  if (*m == nullptr) return fail("missing key \"" + std::string(key) + "\"");
  if (auto ok = expect_object(**m); !ok) return std::unexpected(ok.error());
  return *m;
}

Result<json::Value> parse_object(std::string_view body) {
  auto doc = parse_body(body);
  if (!doc) return std::unexpected(doc.error());
  if (auto ok = expect_object(*doc); !ok) return std::unexpected(ok.error());
  return doc;
}

Result<SubtitleFileRef> read_file_ref(const json::Value& v) {
  auto id = required_u64(v, "file_id");
  if (!id) return std::unexpected(id.error());
  return SubtitleFileRef{*id};
}

Result<std::optional<UploaderInfo>> read_uploader(const json::Value& attributes) {
  Result<const json::Value*> m = member(attributes, "uploader");
  if (!m) return std::unexpected(m.error());
  if (*m == nullptr || (*m)->is_null()) return std::optional<UploaderInfo>();
  auto name = optional_text(**m, "name");
  if (!name) return std::unexpected(name.error());
  return std::optional<UploaderInfo>(UploaderInfo{std::move(*name)});
}

Result<SearchAttributes> read_attributes(const json::Value& v) {
  SearchAttributes a;
  auto release = required_text(v, "release");
  if (!release) return std::unexpected(release.error());
  a.release = std::move(*release);
  auto language = optional_text(v, "language");
  if (!language) return std::unexpected(language.error());
  a.language = std::move(*language);
  auto count = defaulted_i64(v, "download_count");
  if (!count) return std::unexpected(count.error());
  a.download_count = *count;
  const std::pair<std::string_view, bool SearchAttributes::*> flags[] = {
      {"hearing_impaired", &SearchAttributes::hearing_impaired},
      {"hd", &SearchAttributes::hd},
      {"moviehash_match", &SearchAttributes::moviehash_match},
  };
  for (const auto& [key, field] : flags) {
    auto flag = defaulted_bool(v, key);
    if (!flag) return std::unexpected(flag.error());
    a.*field = *flag;
  }
  auto uploader = read_uploader(v);
  if (!uploader) return std::unexpected(uploader.error());
  a.uploader = std::move(*uploader);
  auto files = defaulted_list(v, "files", read_file_ref);
  if (!files) return std::unexpected(files.error());
  a.files = std::move(*files);
  return a;
}

Result<SearchHit> read_hit(const json::Value& v) {
  auto attributes = required_object(v, "attributes");
  if (!attributes) return std::unexpected(attributes.error());
  auto read = read_attributes(**attributes);
  if (!read) return std::unexpected(read.error());
  return SearchHit{std::move(*read)};
}

}  // namespace

Result<SearchResponse> read_search_response(std::string_view body) {
  auto doc = parse_object(body);
  if (!doc) return std::unexpected(doc.error());
  Result<const json::Value*> data = member(*doc, "data");
  if (!data) return std::unexpected(data.error());
  if (*data == nullptr) return fail("missing key \"data\"");
  auto hits = list(**data, read_hit);
  if (!hits) return std::unexpected(hits.error());
  return SearchResponse{std::move(*hits)};
}

Result<LoginResponse> read_login_response(std::string_view body) {
  auto doc = parse_object(body);
  if (!doc) return std::unexpected(doc.error());
  auto token = required_text(*doc, "token");
  if (!token) return std::unexpected(token.error());
  return LoginResponse{std::move(*token)};
}

Result<DownloadResponseBody> read_download_response(std::string_view body) {
  auto doc = parse_object(body);
  if (!doc) return std::unexpected(doc.error());
  DownloadResponseBody d;
  auto link = required_text(*doc, "link");
  if (!link) return std::unexpected(link.error());
  d.link = std::move(*link);
  auto file_name = defaulted_text(*doc, "file_name");
  if (!file_name) return std::unexpected(file_name.error());
  d.file_name = std::move(*file_name);
  auto remaining = defaulted_i64(*doc, "remaining");
  if (!remaining) return std::unexpected(remaining.error());
  d.remaining = *remaining;
  auto allowed = defaulted_i64(*doc, "allowed");
  if (!allowed) return std::unexpected(allowed.error());
  d.allowed = *allowed;
  return d;
}

}  // namespace reelwright::web::opensubtitles
