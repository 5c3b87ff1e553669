#pragma once

#include <cstddef>
#include <cstdint>

namespace tavlo {

// Reads the few MPEG-4 Part 2 header fields that put frames in presentation order when the
// container stores no presentation times (AVI): the type of each picture and whether it is
// coded at all. A B-picture is shown before the reference picture decoded just ahead of it; a
// picture that is not coded (the placeholder that repeats the previous one) is no frame of its
// own.
class Mpeg4Headers {
  public:
    enum class Type { Unknown, I, P, B, S };
    struct Picture {
        Type type = Type::Unknown;
        // False only when the header says so; unknown stays true.
        bool coded = true;
    };

    // Reads the video object layer headers in `data` (the codec configuration, or a packet that
    // carries them in band); the time increment width of later pictures depends on them.
    void ReadConfiguration(const std::uint8_t* data, std::size_t size);
    // The first picture of a packet; configuration headers in front of it are read too.
    Picture ReadPacket(const std::uint8_t* data, std::size_t size);

  private:
    // Bits of the picture time increment, 0 while no layer header has been read.
    int timeIncrementBits_ = 0;
};

}  // namespace tavlo
