// Animated GIF pictures through giflib: frames of palette indices written
// as they stand (the built-in palette as the global colour table, nothing
// quantised), one index shown transparent, each frame with its own delay,
// looping for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vkp {

// Largest width and height of a GIF picture.
inline constexpr std::int32_t kMaxGifSide = 65535;

class GifAnimationWriter {
public:
    // Receives the bytes of the GIF in order, in pieces.
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    // Starts a GIF of width x height (1..65535 each) whose frames show
    // transparentIndex as transparent: writes the screen, the palette and
    // the loop to sink. Throws VkpError if the library fails.
    GifAnimationWriter(std::int32_t width, std::int32_t height, std::uint8_t transparentIndex, Sink sink);
    GifAnimationWriter(const GifAnimationWriter&) = delete;
    GifAnimationWriter& operator=(const GifAnimationWriter&) = delete;
    ~GifAnimationWriter();

    // Adds a frame of width x height indices, top row first, shown for
    // delay hundredths of a second (0..65535). Each frame replaces the whole
    // picture: what is transparent in it shows no earlier frame.
    void AddFrame(std::span<const std::uint8_t> indices, std::uint16_t delay);

    // Writes the end of the file. Throws VkpError if the library fails.
    void Finish();

private:
    struct State;
    void Flush();
    std::unique_ptr<State> state_;
};

}  // namespace vkp
