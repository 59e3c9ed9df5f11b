#include "tables/large_value_output.h"

#include "tables/large_value_scratch.h"

namespace pendrel {

bool LargeValueOutput::Append(std::span<const std::uint8_t> bytes) {
    if (file_ != nullptr) return WriteAll(*file_, bytes);
    if (bytes.size() > capacity_ - bytes_->size()) return false;
    bytes_->insert(bytes_->end(), bytes.begin(), bytes.end());
    return true;
}

}  // namespace pendrel
