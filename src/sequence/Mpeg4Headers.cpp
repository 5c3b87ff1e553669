#include "sequence/Mpeg4Headers.h"

namespace tavlo {

namespace {

constexpr std::uint8_t kVopStartCode = 0xB6;
constexpr std::uint8_t kFirstLayerCode = 0x20;
constexpr std::uint8_t kLastLayerCode = 0x2F;

// Most-significant-bit-first reader that yields zeros past the end and remembers running out.
class BitReader {
  public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    unsigned Read(int bits) {
        unsigned value = 0;
        for (int i = 0; i < bits; ++i) {
            value = (value << 1) | ReadBit();
        }
        return value;
    }
    unsigned ReadBit() {
        if (bit_ >= size_ * 8) {
            overrun_ = true;
            return 0;
        }
        const unsigned value = (data_[bit_ / 8] >> (7 - bit_ % 8)) & 1u;
        ++bit_;
        return value;
    }
    bool Overrun() const { return overrun_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bit_ = 0;
    bool overrun_ = false;
};

// Calls `visit(code, payload, payloadSize)` for each start code (00 00 01 xx) in order, the
// payload running to the next start code; stops early when `visit` returns false.
template <typename Visit>
void ForEachStartCode(const std::uint8_t* data, std::size_t size, Visit visit) {
    std::size_t i = 0;
    auto next = [&](std::size_t from) {
        for (std::size_t k = from; k + 3 < size; ++k) {
            if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) {
                return k;
            }
        }
        return size;
    };
    i = next(0);
    while (i < size) {
        const std::uint8_t code = data[i + 3];
        const std::size_t payload = i + 4;
        const std::size_t following = next(payload);
        if (!visit(code, data + payload, following - payload)) {
            return;
        }
        i = following;
    }
}

// Bits that hold values up to resolution - 1, at least one.
int IncrementBits(unsigned resolution) {
    int bits = 1;
    while (bits < 16 && (1u << bits) < resolution) {
        ++bits;
    }
    return bits;
}

// The time increment width from a video object layer header, or 0 when it cannot be read.
int ReadLayer(const std::uint8_t* data, std::size_t size) {
    BitReader bits(data, size);
    bits.Read(1);  // random accessible
    bits.Read(8);  // object type
    unsigned verid = 1;
    if (bits.ReadBit() != 0) {  // object layer identifier
        verid = bits.Read(4);
        bits.Read(3);  // priority
    }
    if (bits.Read(4) == 0xF) {  // extended pixel aspect ratio
        bits.Read(16);
    }
    if (bits.ReadBit() != 0) {  // control parameters
        bits.Read(2);           // chroma format
        bits.Read(1);           // low delay
        if (bits.ReadBit() != 0) {
            bits.Read(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);  // buffer model
        }
    }
    const unsigned shape = bits.Read(2);
    if (shape == 3 && verid != 1) {  // greyscale with an extension
        bits.Read(4);
    }
    if (bits.ReadBit() != 1) {  // marker
        return 0;
    }
    const unsigned resolution = bits.Read(16);
    if (bits.Overrun() || resolution == 0) {
        return 0;
    }
    return IncrementBits(resolution);
}

}  // namespace

void Mpeg4Headers::ReadConfiguration(const std::uint8_t* data, std::size_t size) {
    ForEachStartCode(data, size,
                     [&](std::uint8_t code, const std::uint8_t* payload, std::size_t payloadSize) {
                         if (code >= kFirstLayerCode && code <= kLastLayerCode) {
                             if (const int bits = ReadLayer(payload, payloadSize); bits != 0) {
                                 timeIncrementBits_ = bits;
                             }
                         }
                         return code != kVopStartCode;
                     });
}

Mpeg4Headers::Picture Mpeg4Headers::ReadPacket(const std::uint8_t* data, std::size_t size) {
    Picture picture;
    ForEachStartCode(data, size,
                     [&](std::uint8_t code, const std::uint8_t* payload, std::size_t payloadSize) {
                         if (code >= kFirstLayerCode && code <= kLastLayerCode) {
                             if (const int bits = ReadLayer(payload, payloadSize); bits != 0) {
                                 timeIncrementBits_ = bits;
                             }
                             return true;
                         }
                         if (code != kVopStartCode) {
                             return true;
                         }
                         BitReader bits(payload, payloadSize);
                         static constexpr Type kTypes[] = {Type::I, Type::P, Type::B, Type::S};
                         picture.type = kTypes[bits.Read(2)];
                         if (timeIncrementBits_ != 0) {
                             // Whole seconds as a run of ones; more than a minute of them is no
                             // real header.
                             int seconds = 0;
                             while (bits.ReadBit() != 0 && !bits.Overrun() && ++seconds < 64) {
                             }
                             bits.ReadBit();  // marker
                             bits.Read(timeIncrementBits_);
                             bits.ReadBit();  // marker
                             const unsigned coded = bits.ReadBit();
                             if (!bits.Overrun() && seconds < 64) {
                                 picture.coded = coded != 0;
                             }
                         }
                         if (bits.Overrun()) {
                             picture = Picture{};
                         }
                         return false;
                     });
    return picture;
}

}  // namespace tavlo
