// Unpack to Folder: a VKP file as a folder of pictures and one manifest
// (document/folder_manifest.h). Every cell that is not empty becomes a
// picture named by its position (cell-0005.png), unless packing that
// picture would not give back the cell's bytes (a cell packed loosely by
// another tool, damaged, or of a size no picture has): that cell's data is
// kept as it is in a raw file of its own (cell-0005.raw). The bytes after
// the last record go to tail.bin. Packing the folder gives back the file
// byte for byte.
#pragma once

#include <filesystem>
#include <functional>

#include "document/document_state.h"
#include "image/picture_file.h"

namespace vkp {

// Called after each cell with the cells done so far and their count;
// returns false to stop (the folder is then left without its manifest).
using FolderProgress = std::function<bool(int done, int count)>;

struct UnpackSummary {
    int pictures = 0;
    int raw = 0;    // cells kept as raw bytes
    int empty = 0;
    bool offsetsKept = false;  // the header's offsets disagree with the walk
    bool stopped = false;
};

// Writes the open document's folder form into folder, which must be new or
// empty (it is made when missing). The pictures are written and flushed
// first, the manifest last, so a folder with a manifest is whole. Throws
// VkpError naming the folder or the file that could not be written (what
// was written stays), FileChangedError when the file changes meanwhile.
UnpackSummary UnpackToFolder(const DocumentState& doc, const std::filesystem::path& folder,
                             PictureFormat format = PictureFormat::Png, const FolderProgress& progress = {});

}  // namespace vkp
