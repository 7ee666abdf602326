// What the document needs of the windows: three text lists and a picture.
// The editor's main window implements it; tests and the command-line tool
// use their own implementations.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vkp {

enum class ListId { Cells, Frames, Choreography };

class DocumentView {
public:
    virtual ~DocumentView() = default;

    virtual void ClearList(ListId list) = 0;
    virtual void AppendLine(ListId list, const std::string& line) = 0;
    // Selects a line (-1: none). Selecting from code runs no click handling.
    virtual void SelectLine(ListId list, int index) = 0;
    virtual void ClearPicture() = 0;
    // Shows the picture held by a complete bitmap file's bytes.
    virtual void ShowPicture(std::span<const std::uint8_t> bitmapFile) = 0;
};

// A view that shows nothing, for callers that only want the document.
class NullView final : public DocumentView {
public:
    void ClearList(ListId) override {}
    void AppendLine(ListId, const std::string&) override {}
    void SelectLine(ListId, int) override {}
    void ClearPicture() override {}
    void ShowPicture(std::span<const std::uint8_t>) override {}
};

}  // namespace vkp
