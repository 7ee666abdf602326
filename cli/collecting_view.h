// A document view that keeps the lines of the three lists, for printing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "document/document_view.h"

namespace vkp::cli {

class CollectingView final : public DocumentView {
public:
    const std::vector<std::string>& Lines(ListId list) const { return lists_[Slot(list)]; }

    void ClearList(ListId list) override { lists_[Slot(list)].clear(); }
    void AppendLine(ListId list, const std::string& line) override { lists_[Slot(list)].push_back(line); }
    void SelectLine(ListId, int) override {}
    void ClearPicture() override {}
    void ShowPicture(std::span<const std::uint8_t>) override {}

private:
    static std::size_t Slot(ListId list) { return static_cast<std::size_t>(list); }
    std::array<std::vector<std::string>, 3> lists_;
};

}  // namespace vkp::cli
