#include "document/import_all.h"

#include <cctype>
#include <map>
#include <optional>
#include <utility>

#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_files.h"
#include "document/export_name.h"

namespace vkp {
namespace {

// Whether cell i's pixels are exactly the picture's. A cell that cannot be
// unpacked holds no picture to compare with, so the picture changes it.
bool CellHolds(const DocumentState& doc, int i, const PixelRows& picture)
{
    const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
    if (IsEmptyCell(cell) || cell.width != picture.width || cell.height != picture.height) return false;
    const std::vector<std::uint8_t> data = doc.ReadCellData(i);
    DecodeState state;
    try {
        state = LoadDecodeState(cell, data);
    } catch (const VkpError&) {
        return false;
    }
    return CellHoldsPicture(state, data, picture);
}

}  // namespace

ImportPlan PlanImportAll(const DocumentState& doc, const std::filesystem::path& base,
                         const PictureReadOptions& options, const ImportProgress& onCell)
{
    doc.RequireOpen();
    ImportPlan plan;
    std::map<std::int32_t, int> cellOfId;  // the first cell seen with each id that has a picture
    const int count = doc.index.CellCount();
    for (int i = 0; i < count; ++i) {
        const std::int32_t id = doc.index.cells[static_cast<std::size_t>(i)].id;
        std::filesystem::path path = ExportFileName(base, id);
        try {
            const std::optional<std::filesystem::path> found = FindExportFile(doc.Io(), base, id);
            if (found) {
                path = *found;
                ++plan.pictures;
                const auto [first, isNew] = cellOfId.emplace(id, i);
                if (!isNew)
                    throw VkpError(path, path.string() + " cannot be imported: cells " +
                                             std::to_string(first->second) + " and " + std::to_string(i) +
                                             " both have the id " + std::to_string(id) +
                                             ", so it is not known which one it is for");
                const PictureFileRead read = ReadPictureFile(doc.Io(), path, options);
                if (!CellHolds(doc, i, read.picture.rows)) {
                    DocumentEdit one = ChangeCellImageEdit(doc, i, read.picture, path);
                    plan.edit.cells.merge(one.cells);  // the cell's bytes move, not copied
                    plan.changes.push_back({i, path, read.picture.note});
                }
            }
        } catch (const FileChangedError&) {
            throw;  // not the picture's fault: nothing more can be read
        } catch (const TruecolourPictureError& e) {
            plan.problems.push_back({i, path, e.what(), true});
        } catch (const ColoursNotInPaletteError& e) {
            plan.problems.push_back({i, path, e.what(), false, !e.missing().empty()});
        } catch (const VkpError& e) {
            plan.problems.push_back({i, path, e.what()});
        }
        if (onCell && !onCell(i + 1, count)) {
            plan.cancelled = true;
            break;
        }
    }
    return plan;
}

std::filesystem::path BaseOfExportFile(const std::filesystem::path& picture)
{
    std::filesystem::path base = ExtractBase(picture);
    const std::string name = base.filename().string();
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits]))) ++digits;
    std::size_t cut = name.size() - digits;
    if (cut > 0 && name[cut - 1] == '-') --cut;
    if (digits >= 3 && cut > 1 && name[cut - 1] == '_') base.replace_filename(name.substr(0, cut - 1));
    return base;
}

}  // namespace vkp
