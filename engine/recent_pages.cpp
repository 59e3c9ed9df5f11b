#include "engine/recent_pages.h"

#include <algorithm>

namespace pendrel {

RecentPages::RecentPages() : pages_(std::make_unique<std::array<PageBuffer, kPages>>()) { numbers_.fill(kEmpty); }

bool RecentPages::Copy(std::uint32_t number, PageBuffer& to) {
    if (number == kEmpty) return false;
    for (std::size_t k = 0; k < kPages; ++k) {
        if (numbers_[k] != number) continue;
        lastUse_[k] = ++clock_;
        to = (*pages_)[k];
        return true;
    }
    return false;
}

void RecentPages::Keep(std::uint32_t number, const PageBuffer& page) {
    if (number == kEmpty) return;
    const std::size_t k = static_cast<std::size_t>(std::min_element(lastUse_.begin(), lastUse_.end()) - lastUse_.begin());
    numbers_[k] = number;
    lastUse_[k] = ++clock_;
    (*pages_)[k] = page;
}

void RecentPages::Clear() {
    numbers_.fill(kEmpty);
    lastUse_.fill(0);
}

}  // namespace pendrel
