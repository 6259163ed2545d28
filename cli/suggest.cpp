/*
 * Finds the known word closest to a typed one: nearestWord measures each candidate with
 * editDistance and keeps the best, unless two different words share it.
 */
#include "cli/suggest.h"

#include <algorithm>
#include <cctype>

namespace quarvel::cli {

namespace {

// The cast matters: tolower is undefined for negative char values other than EOF.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

size_t editDistance(std::string_view a, std::string_view b) {
    // The optimal string alignment distance: three rows of the table.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            // Swapped neighbours cost one step from two rows back: "sevre" to "serve" is 1, not 2.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // After both swaps previous holds row i, before holds row i - 1, and the oldest buffer is
        // reused.
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[b.size()];
}

std::string nearestWord(std::string_view typed, const std::vector<std::string>& known) {
    std::string best;
    size_t bestDistance = 0;
    bool tie = false;
    for (const auto& word : known) {
        const size_t d = editDistance(typed, word);
        // Five letters allow (5 + 2) / 4 = 1 step, six allow 2, one allows 0.
        if (d > (word.size() + 2) / 4) continue;
        if (best.empty() || d < bestDistance) {
            best = word;
            bestDistance = d;
            tie = false;
        } else if (d == bestDistance && word != best) {
            tie = true;
        }
    }
    return tie ? "" : best;
}

}  // namespace quarvel::cli
