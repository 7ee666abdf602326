// Cell operations on the open document that read or write bitmap files:
// the preview, Extract Image, Extract All and Change Image. The editor and
// vkptool both run these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "document/document_state.h"
#include "document/document_edit.h"
#include "image/picture_file.h"

namespace vkp {

// Cell i as a complete bitmap file, or nothing for an empty cell. Throws
// VkpError for a cell that cannot be read or unpacked.
std::optional<std::vector<std::uint8_t>> CellBitmap(const DocumentState& doc, int i);

// Cell i as a whole picture file of the given format; nothing for an empty
// cell.
std::optional<std::vector<std::uint8_t>> CellFile(const DocumentState& doc, int i, PictureFormat format);

// Preview of cell i: its bitmap as CellBitmap gives it, also written to the
// preview file (_temp_.bmp beside the VKP file) on a best-effort basis. The
// caller shows the bytes.
std::optional<std::vector<std::uint8_t>> PreviewCell(const DocumentState& doc, int i);

// Cell i could not be read from the file or unpacked, so nothing was
// written: the cause's message says what is wrong with the cell.
class CellReadError : public VkpError {
public:
    explicit CellReadError(const VkpError& cause) : VkpError(cause) {}
};

// Extract Image: writes cell i as base_<id>.BMP (or base_<id>.png), the
// base taken from the chosen path (ExtractBase). Returns the path written, or nothing
// for an empty cell. A failed export leaves no partial file and throws
// VkpError: CellReadError when the cell could not be read or unpacked,
// FileChangedError when the file changed, a plain VkpError naming the
// picture file when that could not be written.
std::optional<std::filesystem::path> ExtractCell(DocumentState& doc, int i,
                                                 const std::filesystem::path& chosen,
                                                 PictureFormat format = PictureFormat::Bmp);

// One step of Extract All, reported after each cell.
struct ExtractEvent {
    int cell = 0;                                 // position
    int cellCount = 0;
    std::optional<std::filesystem::path> written; // the file written, if any
    std::string error;                            // why this cell was not written, if it failed
    std::filesystem::path errorPath;              // the file that error is about (empty: the VKP file's cell)
    bool ioFailure = false;                       // the error was a failed write: the run stops
};

struct ExtractSummary {
    int written = 0;
    int failed = 0;     // cells that could not be unpacked or written
    bool stopped = false;  // the callback asked to stop, or a write failed
    std::filesystem::path base;  // the files were named base_<id>.BMP (or .png)
};

// Extract All: writes every non-empty cell in file order. A cell that cannot
// be unpacked is reported and skipped; a failed write is reported and ends
// the run; a file changed by another program ends it with FileChangedError. onCell may return false to stop after any cell. Files already
// written stay.
ExtractSummary ExtractAll(DocumentState& doc, const std::filesystem::path& chosen,
                          const std::function<bool(const ExtractEvent&)>& onCell,
                          PictureFormat format = PictureFormat::Bmp);

// How many of the files Extract All would write under the base of chosen,
// in the given format, already exist (each file once, however many cells
// share its id).
int CountExistingExports(const DocumentState& doc, const std::filesystem::path& chosen, PictureFormat format);

// Change Image: reads the picture file (a bitmap or a PNG, told apart by
// its signature; ReadPicture), packs it for cell i (with cell i's flags) and
// puts it in place. ChangeCellImageEdit builds that edit and writes nothing.
// Throws VkpError for a picture it refuses or a failed rewrite, changing
// nothing; TruecolourPictureError (naming the file) for truecolour unless
// options.mapColours. ChangeCellImage returns the edit that undoes it; what
// the user should hear about the picture's colours goes to note
// (DescribeColourNote) when given.
DocumentEdit ChangeCellImageEdit(const DocumentState& doc, int i, const std::filesystem::path& picture,
                                 const PictureReadOptions& options = {}, ColourNote* note = nullptr);

// A picture file as Change Image reads it: the file's bytes and the picture
// over them (its rows may view the bytes). Moves keep the rows valid; it is
// not copied.
struct PictureFileRead {
    std::vector<std::uint8_t> bytes;
    Picture picture;

    PictureFileRead() = default;
    PictureFileRead(PictureFileRead&&) = default;
    PictureFileRead& operator=(PictureFileRead&&) = default;
    PictureFileRead(const PictureFileRead&) = delete;
    PictureFileRead& operator=(const PictureFileRead&) = delete;
};

// The first step of Change Image: reads the picture file at path. Throws
// VkpError naming the file ("PATH cannot be used: ...") for a file it
// cannot read or refuses, TruecolourPictureError naming it for truecolour
// unless options.mapColours, ColoursNotInPaletteError naming it for colours
// options.paletteColours refuses.
PictureFileRead ReadPictureFile(IoOps& io, const std::filesystem::path& path, const PictureReadOptions& options = {});

// "Not enough memory to read PATH; nothing was changed".
VkpError NotEnoughMemoryToRead(const std::filesystem::path& path);

// Its first half: the bytes of the picture file at path, read only when the
// file is no longer than a picture of the size its header declares can be
// (refused with its length otherwise). Out of memory is a VkpError saying so.
std::vector<std::uint8_t> ReadPictureFileBytes(IoOps& io, const std::filesystem::path& path);

// The same from fd, the file at path opened for reading (OpenForReading),
// size bytes long, into the memory room(size) gives (at least size bytes,
// asked for only once the length is known to be fit); gives the bytes. A
// file small enough is read in one call.
std::span<const std::uint8_t> ReadPictureFileBytes(IoOps& io, int fd, std::uint64_t size,
                                                   const std::filesystem::path& path,
                                                   const std::function<std::uint8_t*(std::size_t)>& room);

// Its second half: the picture in bytes already read from the file at path,
// refused as ReadPictureFile refuses it. The picture's rows may view bytes.
Picture DecodePictureFile(std::span<const std::uint8_t> bytes, const std::filesystem::path& path,
                          const PictureReadOptions& options = {});

// The second step: the edit that puts picture (read from the file at path,
// which errors name) in cell i, packed with cell i's flags. Writes nothing
// (so a read-only document may be asked what the edit would be).
DocumentEdit ChangeCellImageEdit(const DocumentState& doc, int i, const Picture& picture,
                                 const std::filesystem::path& path);
DocumentEdit ChangeCellImage(DocumentState& doc, int i, const std::filesystem::path& picture,
                             const PictureReadOptions& options = {}, ColourNote* note = nullptr);

}  // namespace vkp
