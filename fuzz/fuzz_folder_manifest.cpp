// The manifest of a folder unpacked from a VKP file, read from outside
// input (a person or a script edits it). Any text is either read or refused
// with a ManifestError naming the manifest and a line that exists; what is
// read, written out, reads back as the same manifest and the same text.
#include <cstdint>
#include <string>
#include <string_view>

#include "document/folder_manifest.h"
#include "fuzz_check.h"

using namespace vkp;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FolderManifest manifest;
    try {
        manifest = ReadManifest(text, "manifest.txt");
    } catch (const ManifestError& e) {
        FUZZ_CHECK(e.Line() >= 1 && e.Line() <= fuzz::LineCount(text) + 1);
        FUZZ_CHECK(e.path() == "manifest.txt");
        FUZZ_CHECK(std::string(e.what()).starts_with("manifest.txt, line " + std::to_string(e.Line()) + ": "));
        return 0;
    }
    const std::string written = WriteManifest(manifest);
    const FolderManifest again = ReadManifest(written, "again.txt");
    FUZZ_CHECK(again == manifest);
    FUZZ_CHECK(WriteManifest(again) == written);
    return 0;
}
