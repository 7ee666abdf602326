/*
 * Turns frames of palette indices into an animated GIF through giflib and hands the bytes to the
 * caller's sink piece by piece. The constructor writes the header parts, AddFrame one frame at a
 * time, and Finish the end, after which AddFrame refuses. They share one State: the library's
 * output is gathered in its pending buffer, and Flush passes that on once the library calls of a
 * step are done, so the sink runs outside the library and may throw.
 */
#include "image/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/vkp_error.h"
#include "image/palette.h"

namespace vkp {

namespace {

[[noreturn]] void Fail(int error)
{
    // GifErrorString gives null for a code it does not know, and a string cannot be built from
    // null.
    const char* text = GifErrorString(error);
    throw VkpError(std::string("The GIF picture could not be made (") + (text ? text : "unknown error") + ").");
}

}  // namespace

// giflib holds this object's address as its user data, so it must stay where it is: on the heap
// behind state_, never copied. A null gif means not opened yet or already closed.
struct GifAnimationWriter::State {
    GifFileType* gif = nullptr;
    Sink sink;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t transparent = 0;
    // What the library wrote since the last flush: the library's output
    // function only gathers bytes, so no exception ever passes through it.
    std::vector<std::uint8_t> pending;
    bool failedToGather = false;
    std::vector<GifPixelType> frame;  // the library masks the pixels it is given in place

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Closes a file Finish did not close, as after a throw in the constructor. Closing still
    // writes through Gather, which works because the members outlive this body; those bytes never
    // reach the sink.
    ~State()
    {
        int error = 0;
        if (gif) EGifCloseFile(gif, &error);
    }

    static int Gather(GifFileType* gif, const GifByteType* bytes, int length)
    {
        auto* self = static_cast<State*>(gif->UserData);
        try {
            self->pending.insert(self->pending.end(), bytes, bytes + length);
        } catch (...) {
            // Returning 0 reports a short write; the flag lets Check and Finish tell lack of
            // memory from other errors.
            self->failedToGather = true;
            return 0;
        }
        return length;
    }

    void Check(int result)
    {
        if (result == GIF_OK) return;
        if (failedToGather) throw VkpError("Not enough memory to write a GIF picture.");
        Fail(gif->Error);
    }
};

GifAnimationWriter::GifAnimationWriter(std::int32_t width, std::int32_t height, std::uint8_t transparentIndex,
                                       Sink sink)
    : state_(std::make_unique<State>())
{
    if (width < 1 || height < 1 || width > kMaxGifSide || height > kMaxGifSide)
        throw VkpError("A " + std::to_string(width) + " x " + std::to_string(height) +
                       " picture cannot be written as a GIF picture (at most 65535 pixels a side).");
    State& s = *state_;
    s.sink = std::move(sink);
    s.width = width;
    s.height = height;
    s.transparent = transparentIndex;
    int error = 0;
    s.gif = EGifOpen(&s, &State::Gather, &error);
    if (!s.gif) Fail(error);
    // The version stamp goes out with the screen descriptor, so it has to be chosen before that.
    EGifSetGifVersion(s.gif, true);

    std::array<GifColorType, kPaletteEntries> colours{};
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        const Rgb c = BuiltInColour(static_cast<std::uint8_t>(i));
        colours[i] = {c.red, c.green, c.blue};
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(kPaletteEntries), colours.data());
    if (!map) throw VkpError("Not enough memory to write a GIF picture.");
    const int screen = EGifPutScreenDesc(s.gif, width, height, 8, transparentIndex, map);
    // Freed before the result is checked, so that a throw from Check does not leak the map.
    GifFreeMapObject(map);
    s.Check(screen);

    // Loop for ever: the application extension that players read for it.
    static constexpr char kLoopName[] = "NETSCAPE2.0";
    static constexpr std::uint8_t kLoopForever[] = {1, 0, 0};
    s.Check(EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE));
    // 11 is the name's length without the closing zero, which sizeof would count.
    s.Check(EGifPutExtensionBlock(s.gif, 11, kLoopName));
    s.Check(EGifPutExtensionBlock(s.gif, sizeof kLoopForever, kLoopForever));
    s.Check(EGifPutExtensionTrailer(s.gif));
    Flush();
}

GifAnimationWriter::~GifAnimationWriter() = default;

void GifAnimationWriter::AddFrame(std::span<const std::uint8_t> indices, std::uint16_t delay)
{
    State& s = *state_;
    if (!s.gif) throw VkpError("The GIF picture is already finished.");
    const std::size_t pixels = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
    if (indices.size() != pixels)
        throw VkpError("A GIF frame of " + std::to_string(indices.size()) + " pixels does not fill a " +
                       std::to_string(s.width) + " x " + std::to_string(s.height) + " picture.");
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = s.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // A control block applies to the image after it, so it precedes the image descriptor.
    s.Check(EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
    s.Check(EGifPutImageDesc(s.gif, 0, 0, s.width, s.height, false, nullptr));
    s.frame.assign(indices.begin(), indices.end());
    s.Check(EGifPutLine(s.gif, s.frame.data(), static_cast<int>(s.frame.size())));
    Flush();
}

void GifAnimationWriter::Finish()
{
    State& s = *state_;
    if (!s.gif) return;
    int error = 0;
    const int result = EGifCloseFile(s.gif, &error);
    // Cleared before a throw below, so that ~State does not close it twice.
    s.gif = nullptr;  // freed whatever the result
    if (result != GIF_OK) {
        if (s.failedToGather) throw VkpError("Not enough memory to write a GIF picture.");
        Fail(error);
    }
    Flush();
}

void GifAnimationWriter::Flush()
{
    State& s = *state_;
    if (s.pending.empty()) return;
    s.sink(s.pending);
    s.pending.clear();
}

}  // namespace vkp
