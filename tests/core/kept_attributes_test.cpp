// A rewrite keeps the file's ACL and its user.* attributes; what the new
// file cannot take is said through the warning sink, and the edit goes on.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_state.h"
#include "document/edit_builders.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A POSIX ACL as the kernel stores it: version 2, then (tag, permissions,
// id) entries in tag order. This one gives user 65534 read and write and
// holds the owning group to reading (the mask).
Bytes AclGivingNobodyWrite()
{
    Bytes acl;
    auto put16 = [&](unsigned v) {
        acl.push_back(std::uint8_t(v));
        acl.push_back(std::uint8_t(v >> 8));
    };
    auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) {
        put16(tag);
        put16(perm);
        put16(id & 0xFFFF);
        put16(id >> 16);
    };
    acl = {2, 0, 0, 0};
    entry(0x01, 6, 0xFFFFFFFF);  // owner rw
    entry(0x02, 6, 65534);       // user 65534 rw
    entry(0x04, 6, 0xFFFFFFFF);  // owning group rw, held to r by the mask
    entry(0x10, 4, 0xFFFFFFFF);  // mask r
    entry(0x20, 4, 0xFFFFFFFF);  // others r
    return acl;
}

Bytes Attribute(const fs::path& path, const char* name)
{
    Bytes value(4096);
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : std::size_t(n));
    return value;
}

// Refuses to set the ACL, or every attribute, with a chosen errno.
class RefusingAttributesIo : public IoOps {
public:
    int refuseErrno = EOPNOTSUPP;
    bool onlyTheAcl = true;
    int SetAttribute(int fd, const char* name, const void* value, std::size_t size) override
    {
        if (!onlyTheAcl || std::string(name).rfind("system.", 0) == 0) {
            errno = refuseErrno;
            return -1;
        }
        return IoOps::SetAttribute(fd, name, value, size);
    }
};

class KeptAttributes : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::VkpBuilder b;
        b.AddEmptyCell(0, 4, 0);
        b.AddFrame({0, {}, 0, 1, 1, 0});
        test::WriteFile(path, b.Build());
        Label();
        modeBefore = fs::status(path).permissions();
    }

    // Gives the file its attribute and ACL (again).
    void Label()
    {
        const char origin[] = "camera 2";
        if (::setxattr(path.c_str(), "user.origin", origin, sizeof origin - 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes: " << std::strerror(errno);
        acl = AclGivingNobodyWrite();
        if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACL: " << std::strerror(errno);
    }

    test::TempDir dir;
    fs::path path = dir / "t.vkp";
    Bytes acl;
    fs::perms modeBefore{};
    std::vector<std::string> warnings;
};

TEST_F(KeptAttributes, TheAclAndUserAttributesSurviveEveryEdit)
{
    DocumentState doc;
    doc.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
    doc.OpenDocument(path);
    const DocumentEdit undo = RewriteFrames(doc, 0, 0, 7, 7);
    EmptyCell(doc, 0);
    ApplyEdit(doc, undo);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(path, "user.origin"), (Bytes{'c', 'a', 'm', 'e', 'r', 'a', ' ', '2'}));
    // The group bits still show the mask: the owning group may not write.
    EXPECT_EQ(fs::status(path).permissions(), modeBefore);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::group_write, fs::perms::none);
}

TEST_F(KeptAttributes, WhatCannotBeSetIsSaidAndTheEditGoesOn)
{
    const struct {
        bool onlyTheAcl;
        int error;
        std::vector<std::string> said;
    } cases[] = {
        {true, EOPNOTSUPP, {path.string() + " loses its ACL: Operation not supported"}},
        {false, EPERM,
         {path.string() + " loses its ACL: Operation not permitted",
          path.string() + " loses its attribute user.origin: Operation not permitted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Label();
        RefusingAttributesIo io;
        io.onlyTheAcl = c.onlyTheAcl;
        io.refuseErrno = c.error;
        DocumentState doc(io);
        warnings.clear();
        doc.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
        doc.OpenDocument(path);
        const std::int32_t x = doc.index.frames[0].x + 1;
        RewriteFrames(doc, 0, 0, x, 1);
        std::sort(warnings.begin(), warnings.end());
        EXPECT_EQ(warnings, c.said);
        EXPECT_EQ(Attribute(path, "system.posix_acl_access"), Bytes{});
        EXPECT_EQ(doc.index.frames[0].x, x);
    }
}

}  // namespace
}  // namespace vkp
