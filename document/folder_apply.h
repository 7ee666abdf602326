// Apply Folder: the one edit that makes the open file what a folder
// describes. Each manifest line that names a record of the file (its
// origin) keeps that record, changed where the line or its picture says
// something else; records no line names are removed, lines without an
// origin insert records, and lines put in another order move their records
// (a removal and an insertion, as the structural edits make them). The
// header words an edit cannot change (the 24 preserved bytes, the section
// offsets, the sections' leading words and the frames and choreography
// sections' trailing words) must be as the file holds them, and so must
// the tail.
//
// The cells section's trailing word: when the manifest gives the file's
// value, it moves as the commands move it (by the size of cells inserted,
// removed and emptied); any other value is written as given.
//
// A picture is not decoded when it is known unchanged: its size and
// modification time are those recorded when it was unpacked (the folder's
// stamps) and the file's cell still holds the bytes it was unpacked from.
#pragma once

#include <filesystem>

#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/folder_unpack.h"
#include "image/picture_file.h"

namespace vkp {

// Works out the edit, writing nothing (an empty edit when the folder
// describes the file as it is). Throws ManifestError naming the manifest
// and the line it refuses (a malformed line, an origin the file lacks, a
// header word or tail apply cannot change, a picture or raw file that
// cannot be used), VkpError when the manifest cannot be read,
// FileChangedError when the file changes meanwhile.
DocumentEdit FolderEdit(const DocumentState& doc, const std::filesystem::path& folder,
                        const PictureReadOptions& options = {}, const FolderProgress& progress = {});

}  // namespace vkp
