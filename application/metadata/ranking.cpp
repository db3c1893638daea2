#include "application/metadata/ranking.h"

#include "core/similarity/similarity.h"

namespace reelwright::metadata {

std::optional<std::size_t> best_candidate(std::string_view query,
                                          std::span<const std::string_view> texts) {
  std::optional<std::size_t> best;
  double best_score = 0;
  // A perfect score does not end the scan: every candidate is scored.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const double score = similarity::similarity_score(query, texts[i]);
    if (score < kMatchThreshold) continue;
    if (!best || score > best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

}  // namespace reelwright::metadata
