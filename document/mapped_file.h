// A read-only view of a whole file's bytes, owned for as long as the object
// lives. Reading the index walks headers in this view, so cell data is never
// read unless a cell is unpacked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vkp {

class MappedFile {
public:
    MappedFile() = default;
    // Maps length bytes of fd (which may be 0). Throws VkpError on failure.
    MappedFile(int fd, std::size_t length);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

private:
    void Release();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
};

}  // namespace vkp
