// The extended attributes that belong to a file's content and access: the
// user's own (user.*) and the POSIX ACL (system.posix_acl_access and, on a
// folder, system.posix_acl_default). A rewrite gives them to the new file
// before it takes the old one's name. Security labels are set by the
// system itself and left to it.
#pragma once

#include <string>

#include "document/io_ops.h"
#include "document/warning_sink.h"

namespace vkp {

// Copies those attributes of the open file from to the open file to. What
// cannot be read or set is said through warn, naming the file as name
// ("t.vkp loses its ACL: Operation not supported"); nothing here fails the
// caller. A file system without extended attributes has none to copy.
void CopyFileAttributes(IoOps& io, int from, int to, const std::string& name, const WarningSink& warn);

}  // namespace vkp
