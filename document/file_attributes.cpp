/*
 * Carries a file's own attributes over to another open file, one at a time. The names are listed
 * first, then each name that passes the filter has its value read from one descriptor and set on
 * the other. Both reads go through the same sizing loop. A failure becomes a warning and the loop
 * moves on to the next name.
 */
#include "document/file_attributes.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace vkp {

namespace {

constexpr std::string_view kAclAccess = "system.posix_acl_access";
constexpr std::string_view kAclDefault = "system.posix_acl_default";

bool IsAcl(std::string_view name) { return name == kAclAccess || name == kAclDefault; }

bool Kept(std::string_view name) { return name.rfind("user.", 0) == 0 || IsAcl(name); }

// The file system has no extended attributes at all.
bool NoAttributesHere(int error) { return error == ENOTSUP || error == ENOSYS; }

// Calls fill(buffer, size) until the buffer is large enough for what it
// returns; -1 with errno set on failure.
template <class Fill>
ssize_t ReadGrowing(std::vector<char>& buffer, Fill fill)
{
    // Asks for the size first, then reads. The value can grow between the two calls, so ERANGE
    // starts over with a fresh size, at most eight times. A size of 0 returns at once and leaves
    // the buffer's old contents, so callers must go by the returned count.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t needed = fill(nullptr, 0);
        if (needed <= 0) return needed;
        buffer.resize(static_cast<std::size_t>(needed));
        const ssize_t got = fill(buffer.data(), buffer.size());
        if (got >= 0 || errno != ERANGE) return got;  // ERANGE: it grew meanwhile
    }
    errno = ERANGE;
    return -1;
}

}  // namespace

void CopyFileAttributes(IoOps& io, int from, int to, const std::string& name, const WarningSink& warn)
{
    auto say = [&](const std::string& what, int error) {
        if (warn) warn(name + " loses " + what + ": " + std::strerror(error));
    };
    std::vector<char> names;
    const ssize_t listed =
        ReadGrowing(names, [&](char* buffer, std::size_t size) { return io.ListAttributes(from, buffer, size); });
    if (listed < 0) {
        if (!NoAttributesHere(errno)) say("its extended attributes", errno);
        return;
    }
    bool aclLost = false;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        // The list is names each ended by a NUL: for "user.a" and "user.b" it is 14 bytes long,
        // and at goes 0, 7, 14.
        const std::string attribute(names.data() + at);
        at += attribute.size() + 1;
        if (!Kept(attribute)) continue;
        const ssize_t got = ReadGrowing(value, [&](char* buffer, std::size_t size) {
            return io.GetAttribute(from, attribute.c_str(), buffer, size);
        });
        if (got >= 0 && io.SetAttribute(to, attribute.c_str(), value.data(), static_cast<std::size_t>(got)) == 0)
            continue;
        const int error = errno;
        if (!IsAcl(attribute))
            say("its attribute " + attribute, error);
        else if (!aclLost)
            say("its ACL", error);
        // A folder can have two ACL attributes; this keeps the second loss from repeating the
        // warning.
        aclLost = aclLost || IsAcl(attribute);
    }
}

}  // namespace vkp
