/*
 * Grows at least twofold, so that many small appends reallocate rarely.
 */
#include "fillwick/byte_buffer.hpp"

#include <algorithm>

namespace vardel::fillwick {

void ByteBuffer::grow(std::size_t extra) {
    reserve(std::max(size_ + extra, 2 * pages_.capacity()));
}

}  // namespace vardel::fillwick
