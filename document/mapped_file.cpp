/*
 * Ties a read-only mapping to one owner at a time: a move hands it over, and the final holder
 * unmaps it.
 */
#include "document/mapped_file.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/vkp_error.h"

namespace vkp {

MappedFile::MappedFile(int fd, std::size_t length)
{
    // mmap refuses length 0 with EINVAL, so an empty file keeps the null defaults.
    if (length == 0) return;
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        throw VkpError(std::string("Cannot map the file into memory: ") + std::strerror(errno));
    mapping_ = p;
    data_ = static_cast<const std::uint8_t*>(p);
    size_ = length;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        // Must precede the exchanges, which overwrite the address and size munmap needs.
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
    }
    return *this;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release()
{
    // Null after a move or an empty file: nothing to unmap. size_ is cleared only afterwards.
    if (mapping_) ::munmap(mapping_, size_);
    mapping_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

}  // namespace vkp
