// A non-owning view of an in-memory file, handed from the metadata-file writers to the volume
// manager's rewrite operations.
#pragma once

#include <cstdint>

namespace NALOKQE {

class DataBuffer {
public:
    DataBuffer() = default;
    DataBuffer(const unsigned char* data, std::uint64_t length) : m_data(data), m_length(length) {}
    // Frees nothing: the bytes belong to the writer that made them.
    virtual ~DataBuffer();

    const unsigned char* m_data = nullptr;
    std::uint64_t m_length = 0;
};

} // namespace NALOKQE
