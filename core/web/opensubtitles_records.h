// The subtitle service's answers to the search, login and download requests,
// with the service's own snake_case keys. Unlisted keys are skipped; a listed
// key twice, a wrong JSON type, or a null where none is allowed makes the whole
// answer unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"

namespace reelwright::web::opensubtitles {

struct UploaderInfo {
  std::optional<std::string> name{};  // "name"; null reads as none
  bool operator==(const UploaderInfo&) const = default;
};

struct SubtitleFileRef {
  std::uint64_t file_id = 0;  // "file_id", required
  bool operator==(const SubtitleFileRef&) const = default;
};

struct SearchAttributes {
  std::string release{};                   // "release", required
  std::optional<std::string> language{};   // "language"; null reads as none
  std::int64_t download_count = 0;         // "download_count"
  bool hearing_impaired = false;           // "hearing_impaired"
  bool hd = false;                         // "hd"
  bool moviehash_match = false;            // "moviehash_match"
  std::optional<UploaderInfo> uploader{};  // "uploader"; null reads as none
  std::vector<SubtitleFileRef> files{};    // "files", empty when absent
  bool operator==(const SearchAttributes&) const = default;
};

struct SearchHit {
  SearchAttributes attributes;  // "attributes", required
  bool operator==(const SearchHit&) const = default;
};

struct SearchResponse {
  std::vector<SearchHit> data{};  // "data", required
};

struct LoginResponse {
  std::string token{};  // "token", required
};

struct DownloadResponseBody {
  std::string link{};          // "link", required
  std::string file_name{};     // "file_name", empty when absent
  std::int64_t remaining = 0;  // "remaining"
  std::int64_t allowed = 0;    // "allowed"
  bool operator==(const DownloadResponseBody&) const = default;
};

// Each reads one complete success body; any rule broken fails the whole body.
[[nodiscard]] Result<SearchResponse> read_search_response(std::string_view body);
[[nodiscard]] Result<LoginResponse> read_login_response(std::string_view body);
[[nodiscard]] Result<DownloadResponseBody> read_download_response(std::string_view body);

}  // namespace reelwright::web::opensubtitles
