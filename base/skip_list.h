#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"

namespace veldmark {

// One kind of input that a step left out: how many times, and the first case, described with
// its place ("fragment 1 (type 0x21) at offset 29: node 2 names child 9, ...").
template <typename Kind>
struct Skip {
    Kind kind{};
    std::string first;
    uint64_t count = 0;
};

// The one line of text of an entry of any room's SkipList, which the command line prints after
// "FILE: warning: " and the window lists among its notes: the first case, and "(N such ... in
// all)" when there were several. A kind's enum comes with `const char* CountNoun(Kind)`.
template <typename Kind>
std::string WarningLine(const Skip<Kind>& skip) {
    if (skip.count > 1) {
        return skip.first + Format(" (%llu %s in all)", static_cast<unsigned long long>(skip.count),
                                   CountNoun(skip.kind));
    }
    return skip.first;
}

// What a step (a tree build, an archive listing, a model build, an export) had to leave out,
// one entry per kind, in the order of the kinds.
template <typename Kind>
class SkipList {
public:
    // Counts `count` more of `kind`; `describe()` is called only for the first of its kind.
    template <typename Describe>
    void Add(Kind kind, uint64_t count, Describe&& describe) {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), kind,
                                   [](const Skip<Kind>& skip, Kind k) { return skip.kind < k; });
        if (at == entries_.end() || at->kind != kind) {
            at = entries_.insert(at, Skip<Kind>{kind, describe(), 0});
        }
        at->count += count;
    }

    uint64_t Count(Kind kind) const {
        for (const Skip<Kind>& skip : entries_) {
            if (skip.kind == kind) {
                return skip.count;
            }
        }
        return 0;
    }
    bool empty() const { return entries_.empty(); }
    const std::vector<Skip<Kind>>& entries() const { return entries_; }
    void Clear() { entries_.clear(); }

    // One line per kind (WarningLine).
    std::vector<std::string> Lines() const { return LinesBut(std::nullopt); }
    // The same but for one kind: what another step makes of it.
    std::vector<std::string> LinesBut(std::optional<Kind> but) const {
        std::vector<std::string> lines;
        lines.reserve(entries_.size());
        for (const Skip<Kind>& skip : entries_) {
            if (skip.kind != but) {
                lines.push_back(WarningLine(skip));
            }
        }
        return lines;
    }

private:
    std::vector<Skip<Kind>> entries_;
};

}  // namespace veldmark
