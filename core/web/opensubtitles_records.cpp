/*
 * Decodes the service's JSON answers into records. Each public reader hands the body to read_body
 * with a private reader, and the private readers nest as the answer does: a search holds hits, a
 * hit holds attributes, and those hold the uploader and the file references. A failure at any
 * depth fails the whole answer.
 */
#include "core/web/opensubtitles_records.h"

#include "core/json/record_fields.h"

namespace reelwright::web::opensubtitles {
namespace {

using namespace json::records;

Result<SubtitleFileRef> read_file_ref(json::Reader& r) {
  SubtitleFileRef ref;
  return record(r, ref, {required("file_id", into(ref.file_id))});
}

// Null reads as no uploader; an object as one, with or without a name.
Status read_uploader(json::Reader& r, std::optional<UploaderInfo>& out) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  // Peeking does not consume the null, so it still has to be read here; `out` stays unset.
  if (*kind == json::Kind::Null) return r.null();
  UploaderInfo info;
  if (auto ok = object(r, {optional("name", into(info.name))}); !ok) return ok;
  // Assigned only once the object has been read whole, so a failed read leaves `out` untouched.
  out = std::move(info);
  return {};
}

Result<SearchAttributes> read_attributes(json::Reader& r) {
  // Only "release" must be present. A missing key leaves its field at the default, such as 0
  // downloads or false for "hd".
  SearchAttributes a;
  return record(
      r, a,
      {required("release", into(a.release)), optional("language", into(a.language)),
       optional("download_count", into(a.download_count)),
       optional("hearing_impaired", into(a.hearing_impaired)), optional("hd", into(a.hd)),
       optional("moviehash_match", into(a.moviehash_match)),
       optional("uploader", [&a](json::Reader& r) { return read_uploader(r, a.uploader); }),
       optional("files", into(a.files, read_file_ref))});
}

Result<SearchHit> read_hit(json::Reader& r) {
  SearchHit hit;
  return record(r, hit, {required("attributes", into_record(hit.attributes, read_attributes))});
}

Result<SearchResponse> read_search(json::Reader& r) {
  SearchResponse out;
  // "data" is required, so an answer without it is an error, not an empty result.
  return record(r, out, {required("data", into(out.data, read_hit))});
}

Result<LoginResponse> read_login(json::Reader& r) {
  LoginResponse out;
  return record(r, out, {required("token", into(out.token))});
}

Result<DownloadResponseBody> read_download(json::Reader& r) {
  // A missing "remaining" or "allowed" reads as 0, so callers cannot tell it from a real 0.
  DownloadResponseBody d;
  return record(r, d,
                {required("link", into(d.link)), optional("file_name", into(d.file_name)),
                 optional("remaining", into(d.remaining)), optional("allowed", into(d.allowed))});
}

}  // namespace

Result<SearchResponse> read_search_response(std::string_view body) {
  return read_body(body, read_search);
}

Result<LoginResponse> read_login_response(std::string_view body) {
  return read_body(body, read_login);
}

Result<DownloadResponseBody> read_download_response(std::string_view body) {
  return read_body(body, read_download);
}

}  // namespace reelwright::web::opensubtitles
