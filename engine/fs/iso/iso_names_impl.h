#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pyrovane::fs::iso {

template <class Str, class KeyFn>
void makeUnique(std::vector<NameParts<Str>*>& names, KeyFn key)
{
    std::unordered_set<std::string> wanted;
    for (auto* n : names)
        wanted.insert(key(n->joined()));
    std::unordered_set<std::string> taken;
    // The first number worth trying for each name that clashed. A number
    // once found taken stays taken (names are only ever added), so a later
    // clash of the same name carries on where the last one stopped instead
    // of trying every number from 2 again: thousands of equal names cost
    // linear time, with the same results.
    std::unordered_map<Str, unsigned> nextNumber;
    for (auto* n : names) {
        std::string k = key(n->joined());
        if (taken.insert(k).second)
            continue;
        const Str base = n->base;
        Str memo = base;
        memo.push_back(0);
        memo += n->ext;
        memo.push_back(n->hasExt ? 1 : 2);
        for (char d : std::to_string(n->maxBase))
            memo.push_back(static_cast<typename Str::value_type>(d));
        unsigned& start = nextNumber.try_emplace(memo, 2u).first->second;
        for (unsigned number = start;; ++number) {
            std::string digits = std::to_string(number);
            size_t keep = std::min(base.size(), n->maxBase > digits.size() ? n->maxBase - digits.size() : 0);
            n->base = base.substr(0, keep);
            for (char d : digits)
                n->base.push_back(static_cast<typename Str::value_type>(d));
            std::string candidate = key(n->joined());
            if (!wanted.contains(candidate) && taken.insert(candidate).second) {
                start = number + 1;
                break;
            }
        }
    }
}

template <class Str>
bool recordLess(const Str& aBase, const Str& aExt, const Str& bBase, const Str& bExt)
{
    auto cmp = [](const Str& a, const Str& b) {
        size_t n = std::max(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            auto ca = i < a.size() ? static_cast<unsigned>(a[i]) : 0x20u;
            auto cb = i < b.size() ? static_cast<unsigned>(b[i]) : 0x20u;
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        return 0;
    };
    int c = cmp(aBase, bBase);
    if (c != 0)
        return c < 0;
    return cmp(aExt, bExt) < 0;
}

} // namespace pyrovane::fs::iso
