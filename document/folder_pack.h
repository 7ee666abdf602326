// Pack: a new VKP file built from a folder that Unpack to Folder wrote (and
// a person may have changed since): the manifest read, every picture read
// and packed as this editor packs, raw cells and the tail taken as they
// are. For every file the reader accepts, unpacking and packing gives it
// back byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "document/document_edit.h"
#include "document/folder_manifest.h"
#include "document/folder_unpack.h"
#include "document/io_ops.h"
#include "image/picture_file.h"

namespace vkp {

// The manifest of folder, read. Throws VkpError when it cannot be read and
// ManifestError for a line it refuses.
FolderManifest ReadFolderManifest(IoOps& io, const std::filesystem::path& folder);

// The manifest's path in folder.
std::filesystem::path ManifestPath(const std::filesystem::path& folder);

// The cell line describes, its picture or raw file read from folder (a
// picture packed with the line's id and flags as this editor packs).
// Throws ManifestError naming the manifest and the line, the cause in the
// sentence.
CellContent ManifestCellContent(IoOps& io, const std::filesystem::path& folder, const ManifestCell& line,
                                const PictureReadOptions& options = {});

// The bytes of the choreography record line describes: header and payload.
RawRecord ManifestRecordBytes(const ManifestRecord& line);

// The bytes of the file folder describes. Throws ManifestError naming the
// manifest and the line of a picture or raw file that cannot be used (the
// cause in the sentence), VkpError for a manifest that cannot be read.
std::vector<std::uint8_t> PackFolderBytes(IoOps& io, const std::filesystem::path& folder,
                                          const PictureReadOptions& options = {},
                                          const FolderProgress& progress = {});

// PackFolderBytes written to a new file at file, flushed to disk. Refuses
// (VkpError naming it) a file that exists already; nothing is left behind
// when anything fails.
void PackFolder(IoOps& io, const std::filesystem::path& folder, const std::filesystem::path& file,
                const PictureReadOptions& options = {}, const FolderProgress& progress = {});

}  // namespace vkp
