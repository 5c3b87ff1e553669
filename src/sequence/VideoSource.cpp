#include "sequence/VideoSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/crc.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/sha.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "sequence/Mpeg4Headers.h"
#include "sequence/VideoBytes.h"

namespace tavlo {

namespace {

// Larger frames are refused whatever the options allow.
constexpr int kMaxSide = 16384;
// Frames that came out of the decoder ahead of the one asked for and are kept for the next
// requests. Decoders emit frames in presentation order, so more than a few ahead means the
// frame asked for was lost. Large frames are kept fewer: the bytes held are bounded too.
constexpr std::size_t kPendingLimit = 8;
constexpr std::size_t kPendingBytes = std::size_t{256} << 20;
// Demuxer or decoder errors in a row before the rest of the file counts as unreadable.
constexpr int kErrorsInARow = 16;
constexpr int kAvioBufferSize = 64 << 10;

// The containers and codecs the program opens. Naming them keeps every other demuxer and decoder
// of the library (some of which open further files by name) out of reach of a file we are given.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";
constexpr AVCodecID kCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC,  AV_CODEC_ID_VP9,
                                 AV_CODEC_ID_AV1,  AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG,
                                 AV_CODEC_ID_FFV1};

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "error " + std::to_string(code);
    }
    return text;
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Empty when a frame of this size may be decoded, otherwise why not.
std::string CheckFrameSize(std::int64_t width, std::int64_t height, std::int64_t maxPixels) {
    if (width <= 0 || height <= 0) {
        return "video frame size " + SizeText(width, height) + " is not valid";
    }
    if (width > kMaxSide || height > kMaxSide || width * height > maxPixels) {
        return "video frame size " + SizeText(width, height) + " is too large (at most " +
               std::to_string(kMaxSide) + " per side and " + std::to_string(maxPixels) + " pixels)";
    }
    // The decoder's own limit adds a margin to each side; sizes near ours can still fail it.
    if (av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0) {
        return "video frame size " + SizeText(width, height) + " is too large for the decoder";
    }
    return {};
}

int ReadBytes(void* opaque, std::uint8_t* buffer, int size) {
    return static_cast<ByteSource*>(opaque)->Read(buffer, size);
}

std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence) {
    return static_cast<ByteSource*>(opaque)->Seek(offset, whence);
}

// A demuxer that asks to open another file (a reference to external media) is refused.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// a - b without overflow, saturated.
std::int64_t Difference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return a < b ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
    }
    return result;
}

// The value of an enumeration field as stored. Decoders copy these fields from the bitstream,
// which may hold values the enumeration does not name; loading such a value as the enumeration
// type is undefined, reading its bytes is not.
template <typename Enum>
int StoredValue(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

int SwsColorspace(const AVFrame& frame) {
    switch (StoredValue(frame.colorspace)) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            // Unmarked video follows the convention of its size: HD in BT.709, SD in BT.601.
            return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool IsFullRangeFormat(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

struct PacketEntry {
    std::int64_t pos = -1;
    std::int64_t pts = AV_NOPTS_VALUE;
    std::int64_t dts = AV_NOPTS_VALUE;
    int frame = -1;  // presentation number, -1 for a packet that shows no frame of its own
    bool key = false;
};

struct FrameEntry {
    std::int64_t timeMs = 0;
    int packet = 0;      // decode position of the frame's packet
    int seekPacket = 0;  // keyframe packet from which decoding reaches the frame
};

// How a packet read after a seek is found in the index.
enum class Identity { Position, Timestamp, Order };

struct FormatDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct IoDeleter {
    void operator()(AVIOContext* p) const {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct BsfDeleter {
    void operator()(AVBSFContext* p) const { av_bsf_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

}  // namespace

struct VideoSource::Impl {
    std::unique_ptr<ByteSource> bytes;
    std::unique_ptr<AVIOContext, IoDeleter> io;
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    std::unique_ptr<AVBSFContext, BsfDeleter> unpack;  // MPEG-4 Part 2 only
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    std::unique_ptr<SwsContext, SwsDeleter> sws;
    PacketPtr packet{av_packet_alloc()};
    PacketPtr raw{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    AVStream* stream = nullptr;
    VideoOptions options;

    std::vector<PacketEntry> packets;  // decode order
    std::vector<FrameEntry> frames;    // presentation order
    Identity identity = Identity::Order;
    // (position or timestamp, decode position), sorted by the first: half the memory of a hash
    // table, and file positions mostly arrive in order already.
    std::vector<std::pair<std::int64_t, int>> packetByKey;
    double frameRate = 0;
    int width = 0;
    int height = 0;

    // Reading state.
    bool held = false;  // `packet` holds a packet read ahead that is to be used next
    bool demuxEnded = false;
    bool unpackEnded = false;
    int readCount = 0;  // packets read since the last seek to the start (Order identity)

    // Decoding state: the decoder has been fed packets up to nextPacket - 1 since the last seek
    // and has given out frames up to lastFrame.
    bool positioned = false;
    bool drained = false;
    int nextPacket = 0;
    int lastFrame = -1;
    std::map<int, FramePtr> pending;
    VideoStats stats;

    std::size_t PendingBytes() const {
        std::size_t bytes = 0;
        for (const auto& [label, kept] : pending) {
            for (const AVBufferRef* buffer : kept->buf) {
                bytes += buffer != nullptr ? buffer->size : 0;
            }
        }
        return bytes;
    }

    // What identifies the file on disk for the index cache; cachePath empty: no cache.
    std::string cachePath;
    std::string absolutePath;
    std::int64_t fileSize = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::int64_t inode = 0;
    std::int64_t device = 0;

    std::string Open(const VideoOptions& opts);
    std::string BuildIndex();
    // Packet identities from the packets' positions or times (or none: counting).
    void ChooseIdentity();
    std::string CacheHeader() const;
    bool ReadIndexCache();
    void WriteIndexCache() const;
    void OrderFrames(const std::vector<Mpeg4Headers::Picture>& pictures);

    int ReadDemuxed(AVPacket* out);
    int NextPacket(AVPacket* out);
    int FindPacket(const AVPacket& p) const;
    std::int64_t SeekTimestamp(int index) const;
    bool SeekTo(int target, std::string* error);
    bool ReadUpTo(int target);
    void ResetDecoding();
    DecodedImagePtr Convert(const AVFrame& decoded, std::string* error);
};

std::string VideoSource::Impl::Open(const VideoOptions& opts) {
    // The library's own messages would go to the terminal; ours carry the reason instead.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    options = opts;
    options.maxPixels =
        std::clamp<std::int64_t>(opts.maxPixels, 1, std::int64_t{kMaxSide} * kMaxSide);
    options.maxPackets = std::max<std::int64_t>(opts.maxPackets, 1);
    if (!packet || !raw || !frame) {
        return AvError(AVERROR(ENOMEM));
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kAvioBufferSize));
    if (buffer == nullptr) {
        return AvError(AVERROR(ENOMEM));
    }
    io.reset(
        avio_alloc_context(buffer, kAvioBufferSize, 0, bytes.get(), ReadBytes, nullptr, SeekBytes));
    if (!io) {
        av_free(buffer);
        return AvError(AVERROR(ENOMEM));
    }
    // Recognise the container first, so that a file of another kind is named as such before any
    // demuxer but ours reads it.
    const AVInputFormat* container = nullptr;
    const int score = av_probe_input_buffer2(io.get(), &container, nullptr, nullptr, 0, 0);
    if (score < 0) {
        return AvError(score);
    }
    if (container == nullptr || av_match_list(container->name, kFormats, ',') <= 0) {
        return std::string("unsupported container ") +
               (container != nullptr ? container->name : "");
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        return AvError(AVERROR(ENOMEM));
    }
    context->pb = io.get();
    context->io_open = RefuseOpen;
    context->format_whitelist = av_strdup(kFormats);
    // Timestamps as the file stores them: the demuxer's guesses for missing ones are made
    // without the picture types and are wrong for B-frames in AVI.
    context->flags |= AVFMT_FLAG_NOFILLIN;
    // On failure avformat_open_input frees the context.
    const int opened = avformat_open_input(&context, nullptr, container, nullptr);
    if (opened < 0) {
        return AvError(opened);
    }
    format.reset(context);

    int best = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && (context->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
        best = -1;
    }
    for (unsigned i = 0; best < 0 && i < context->nb_streams; ++i) {
        const AVStream* s = context->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            best = int(i);
        }
    }
    if (best < 0) {
        return "no video stream";
    }
    stream = context->streams[best];
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (int(i) != best) {
            context->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVCodecParameters* par = stream->codecpar;
    if (std::find(std::begin(kCodecs), std::end(kCodecs), par->codec_id) == std::end(kCodecs)) {
        return std::string("unsupported video codec ") + avcodec_get_name(par->codec_id);
    }
    if (std::string sizeError = CheckFrameSize(par->width, par->height, options.maxPixels);
        !sizeError.empty()) {
        return sizeError;
    }
    width = par->width;
    height = par->height;

    const AVCodecParameters* decoderPar = par;
    if (par->codec_id == AV_CODEC_ID_MPEG4) {
        // DivX-style AVI files pack a B-frame into the packet of the reference frame after it
        // and leave a placeholder in the B-frame's own place. Unpacked, every packet holds one
        // picture, which is what the index counts.
        const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
        AVBSFContext* bsf = nullptr;
        if (filter == nullptr || av_bsf_alloc(filter, &bsf) < 0) {
            return "MPEG-4 unpacking filter unavailable";
        }
        unpack.reset(bsf);
        int result = avcodec_parameters_copy(bsf->par_in, par);
        bsf->time_base_in = stream->time_base;
        if (result >= 0) {
            result = av_bsf_init(bsf);
        }
        if (result < 0) {
            return AvError(result);
        }
        decoderPar = bsf->par_out;
    }

    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (decoder == nullptr) {
        return std::string("no decoder for ") + avcodec_get_name(par->codec_id);
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec) {
        return AvError(AVERROR(ENOMEM));
    }
    int result = avcodec_parameters_to_context(codec.get(), decoderPar);
    if (result < 0) {
        return AvError(result);
    }
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = std::max(0, options.threads);
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // The decoder refuses pictures beyond our limit before allocating them, whatever the
    // bitstream claims later on.
    codec->max_pixels = options.maxPixels;
    result = avcodec_open2(codec.get(), decoder, nullptr);
    if (result < 0) {
        return AvError(result);
    }

    stats.indexFromCache = ReadIndexCache();
    if (!stats.indexFromCache) {
        if (std::string indexError = BuildIndex(); !indexError.empty()) {
            return indexError;
        }
        if (!frames.empty()) {
            WriteIndexCache();
        }
    }
    if (frames.empty()) {
        return "no video frames";
    }

    const AVRational rate = stream->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        frameRate = av_q2d(rate);
    } else if (frames.size() > 1 && frames.back().timeMs > 0) {
        frameRate = double(frames.size() - 1) * 1000.0 / double(frames.back().timeMs);
    }
    return {};
}

int VideoSource::Impl::ReadDemuxed(AVPacket* out) {
    int errors = 0;
    for (;;) {
        const std::int64_t before = avio_tell(format->pb);
        const int result = av_read_frame(format.get(), out);
        if (result == AVERROR_EOF) {
            return result;
        }
        if (result < 0) {
            // A damaged stretch: demuxers resynchronise on the next call, unless they are
            // stuck, which the unmoved read position shows.
            if (++errors >= kErrorsInARow || avio_tell(format->pb) == before ||
                avio_feof(format->pb)) {
                return AVERROR_EOF;
            }
            continue;
        }
        if (out->stream_index == stream->index) {
            return 0;
        }
        av_packet_unref(out);
    }
}

// The next packet of the video stream in decode order, unpacked where needed.
int VideoSource::Impl::NextPacket(AVPacket* out) {
    if (held) {
        held = false;
        if (out != packet.get()) {
            av_packet_move_ref(out, packet.get());
        }
        return 0;
    }
    if (!unpack) {
        if (demuxEnded) {
            return AVERROR_EOF;
        }
        const int result = ReadDemuxed(out);
        if (result < 0) {
            demuxEnded = true;
        } else {
            ++readCount;
        }
        return result;
    }
    for (int errors = 0; errors < kErrorsInARow;) {
        if (unpackEnded) {
            return AVERROR_EOF;
        }
        const int received = av_bsf_receive_packet(unpack.get(), out);
        if (received == 0) {
            ++readCount;
            return 0;
        }
        if (received == AVERROR_EOF) {
            unpackEnded = true;
            return AVERROR_EOF;
        }
        if (received != AVERROR(EAGAIN)) {
            ++errors;
            continue;
        }
        if (demuxEnded) {
            // Already signalled the end; the filter is empty.
            unpackEnded = true;
            return AVERROR_EOF;
        }
        if (ReadDemuxed(raw.get()) < 0) {
            demuxEnded = true;
            av_bsf_send_packet(unpack.get(), nullptr);
            continue;
        }
        if (av_bsf_send_packet(unpack.get(), raw.get()) < 0) {
            av_packet_unref(raw.get());
            ++errors;
        }
    }
    return AVERROR_INVALIDDATA;
}

std::string VideoSource::Impl::BuildIndex() {
    Mpeg4Headers mpeg4;
    std::vector<Mpeg4Headers::Picture> pictures;
    const bool isMpeg4 = stream->codecpar->codec_id == AV_CODEC_ID_MPEG4;
    if (isMpeg4 && stream->codecpar->extradata != nullptr) {
        mpeg4.ReadConfiguration(stream->codecpar->extradata,
                                std::size_t(std::max(0, stream->codecpar->extradata_size)));
    }
    AVPacket* p = packet.get();
    while (NextPacket(p) == 0) {
        if (std::int64_t(packets.size()) >= options.maxPackets) {
            av_packet_unref(p);
            return "too many frames (more than " + std::to_string(options.maxPackets) + ")";
        }
        PacketEntry entry;
        entry.pos = p->pos;
        entry.pts = p->pts;
        entry.dts = p->dts;
        entry.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
        // Frames before the start of an edit list are decoded as references but never shown.
        entry.frame = (p->flags & AV_PKT_FLAG_DISCARD) != 0 ? -1 : 0;
        packets.push_back(entry);
        if (isMpeg4) {
            const Mpeg4Headers::Picture picture =
                mpeg4.ReadPacket(p->data, std::size_t(std::max(0, p->size)));
            pictures.push_back(picture);
            // After unpacking, a B-frame sits in the place of the placeholder it replaced and
            // inherits that packet's keyframe flag; only an intra picture starts decoding.
            if (picture.type != Mpeg4Headers::Type::Unknown) {
                packets.back().key = picture.type == Mpeg4Headers::Type::I;
            }
        }
        av_packet_unref(p);
    }
    positioned = false;
    OrderFrames(pictures);

    ChooseIdentity();
    return {};
}

void VideoSource::Impl::ChooseIdentity() {
    // Packets read after a seek are recognised by their byte position when every packet has a
    // distinct one (all our containers give them), else by timestamp, else by counting from
    // the start of the file.
    auto unique = [&](auto key) {
        packetByKey.clear();
        packetByKey.reserve(packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const std::int64_t k = key(packets[i]);
            if (k == AV_NOPTS_VALUE || k < 0) {
                return false;
            }
            packetByKey.emplace_back(k, int(i));
        }
        std::sort(packetByKey.begin(), packetByKey.end());
        return std::adjacent_find(packetByKey.begin(), packetByKey.end(),
                                  [](const auto& a, const auto& b) {
                                      return a.first == b.first;
                                  }) == packetByKey.end();
    };
    if (unique([](const PacketEntry& e) { return e.pos; })) {
        identity = Identity::Position;
    } else if (unique([](const PacketEntry& e) { return e.dts; })) {
        identity = Identity::Timestamp;
    } else {
        packetByKey.clear();
        packetByKey.shrink_to_fit();
        identity = Identity::Order;
    }
}

void VideoSource::Impl::OrderFrames(const std::vector<Mpeg4Headers::Picture>& pictures) {
    const bool isMpeg4 = !pictures.empty();
    std::vector<int> shown;  // decode positions of packets that show a frame
    bool allPts = true;
    bool allDts = true;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].frame < 0 || (isMpeg4 && !pictures[i].coded)) {
            packets[i].frame = -1;
            continue;
        }
        shown.push_back(int(i));
        allPts = allPts && packets[i].pts != AV_NOPTS_VALUE;
        allDts = allDts && packets[i].dts != AV_NOPTS_VALUE;
    }

    std::vector<int> order;           // decode positions in presentation order
    std::vector<std::int64_t> times;  // presentation timestamps in presentation order
    if (allPts) {
        // The container's presentation times decide; equal ones keep their decode order.
        order = shown;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return packets[a].pts < packets[b].pts; });
        for (int i : order) {
            times.push_back(packets[i].pts);
        }
    } else {
        if (isMpeg4) {
            // Without presentation times, the picture types give the order: a B-picture is
            // shown at once, a reference picture when the next reference picture arrives.
            int waiting = -1;
            for (int i : shown) {
                if (pictures[std::size_t(i)].type == Mpeg4Headers::Type::B) {
                    order.push_back(i);
                } else {
                    if (waiting >= 0) {
                        order.push_back(waiting);
                    }
                    waiting = i;
                }
            }
            if (waiting >= 0) {
                order.push_back(waiting);
            }
        } else {
            order = shown;
        }
        if (allDts) {
            // The stored times are those of the decode slots; the frames take them in turn.
            for (int i : shown) {
                times.push_back(packets[i].dts);
            }
            std::sort(times.begin(), times.end());
        }
    }

    AVRational base = stream->time_base;
    if (times.empty() && !order.empty()) {
        // Nothing stored: the nominal rate spaces the frames.
        AVRational rate = stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) {
            rate = stream->r_frame_rate;
        }
        if (rate.num <= 0 || rate.den <= 0) {
            rate = AVRational{25, 1};
        }
        base = av_inv_q(rate);
        for (std::size_t n = 0; n < order.size(); ++n) {
            times.push_back(std::int64_t(n));
        }
    }
    if (base.num <= 0 || base.den <= 0) {
        base = AVRational{1, 1000};
    }

    frames.resize(order.size());
    for (std::size_t n = 0; n < order.size(); ++n) {
        packets[order[n]].frame = int(n);
        frames[n].packet = order[n];
        frames[n].timeMs =
            av_rescale_q_rnd(Difference(times[n], times[0]), base, AVRational{1, 1000},
                             static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }

    // For each frame, the last keyframe at or before its packet in decode order that is shown
    // no later than the frame itself: frames shown before a keyframe but decoded after it (the
    // leading pictures of an open group) need the keyframe before.
    std::vector<int> previousKey(packets.size(), -1);
    int key = -1;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].key) {
            key = int(i);
        }
        previousKey[i] = key;
    }
    constexpr int kMaxSteps = 64;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        int k = previousKey[std::size_t(frames[n].packet)];
        int steps = 0;
        while (k >= 0 && packets[std::size_t(k)].frame > int(n) && steps++ < kMaxSteps) {
            k = k > 0 ? previousKey[std::size_t(k - 1)] : -1;
        }
        frames[n].seekPacket = k >= 0 && packets[std::size_t(k)].frame <= int(n) ? k : 0;
    }
}

int VideoSource::Impl::FindPacket(const AVPacket& p) const {
    std::int64_t key = AV_NOPTS_VALUE;
    switch (identity) {
        case Identity::Position:
            key = p.pos;
            break;
        case Identity::Timestamp:
            key = p.dts;
            break;
        case Identity::Order:
            return readCount - 1;
    }
    const auto found = std::lower_bound(packetByKey.begin(), packetByKey.end(), key,
                                        [](const std::pair<std::int64_t, int>& entry,
                                           std::int64_t value) { return entry.first < value; });
    return found == packetByKey.end() || found->first != key ? -1 : found->second;
}

// The time to seek to for the packet: demuxers index keyframes by decode time (MP4, AVI) or by
// presentation time (Matroska); the smaller of the two never lands after the packet.
std::int64_t VideoSource::Impl::SeekTimestamp(int index) const {
    const PacketEntry& e = packets[std::size_t(index)];
    if (e.pts != AV_NOPTS_VALUE && e.dts != AV_NOPTS_VALUE) {
        return std::min(e.pts, e.dts);
    }
    return e.pts != AV_NOPTS_VALUE ? e.pts : e.dts;
}

void VideoSource::Impl::ResetDecoding() {
    avcodec_flush_buffers(codec.get());
    if (unpack) {
        av_bsf_flush(unpack.get());
    }
    pending.clear();
    av_packet_unref(packet.get());
    held = false;
    demuxEnded = false;
    unpackEnded = false;
    drained = false;
    positioned = false;
    lastFrame = -1;
}

// Reads packets without decoding them until the one at decode position `target` is held.
bool VideoSource::Impl::ReadUpTo(int target) {
    AVPacket* p = packet.get();
    while (NextPacket(p) == 0) {
        const int at = FindPacket(*p);
        if (at == target) {
            held = true;
            nextPacket = target;
            return true;
        }
        av_packet_unref(p);
        if (at > target) {
            return false;
        }
    }
    return false;
}

bool VideoSource::Impl::SeekTo(int target, std::string* error) {
    ++stats.seeks;
    // Try the keyframe itself, then earlier ones should the demuxer land past it, and at last
    // the start of the file.
    int candidate = target;
    for (int attempt = 0; attempt < 4 && candidate >= 0 && identity != Identity::Order; ++attempt) {
        ResetDecoding();
        const std::int64_t ts = SeekTimestamp(candidate);
        if (ts != AV_NOPTS_VALUE &&
            av_seek_frame(format.get(), stream->index, ts, AVSEEK_FLAG_BACKWARD) >= 0 &&
            ReadUpTo(target)) {
            positioned = true;
            return true;
        }
        do {
            --candidate;
        } while (candidate >= 0 && !packets[std::size_t(candidate)].key);
    }
    ResetDecoding();
    const std::int64_t first = packets.empty() ? AV_NOPTS_VALUE : SeekTimestamp(0);
    int result = av_seek_frame(format.get(), stream->index, first != AV_NOPTS_VALUE ? first : 0,
                               AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        result =
            avformat_seek_file(format.get(), -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0);
    }
    readCount = 0;
    if (result >= 0 && ReadUpTo(target)) {
        positioned = true;
        return true;
    }
    SetError(error, result < 0 ? AvError(result) : "cannot find the frame's place in the file");
    return false;
}

DecodedImagePtr VideoSource::Impl::Convert(const AVFrame& decoded, std::string* error) {
    const int w = decoded.width;
    const int h = decoded.height;
    if (std::string sizeError = CheckFrameSize(w, h, options.maxPixels); !sizeError.empty()) {
        SetError(error, std::move(sizeError));
        return nullptr;
    }
    const auto format = static_cast<AVPixelFormat>(decoded.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0) {
        SetError(error, "unsupported pixel format");
        return nullptr;
    }
    sws.reset(sws_getCachedContext(sws.release(), w, h, format, w, h, AV_PIX_FMT_BGR24,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) {
        SetError(error, std::string("cannot convert pixel format ") + desc->name);
        return nullptr;
    }
    if ((desc->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        const bool fullRange =
            StoredValue(decoded.color_range) == AVCOL_RANGE_JPEG || IsFullRangeFormat(format);
        const int* coefficients = sws_getCoefficients(SwsColorspace(decoded));
        sws_setColorspaceDetails(sws.get(), coefficients, fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }

    PixelBuffer pixels = PixelBuffer::Create(w, h);
    if (pixels.memory.empty()) {
        SetError(error, AvError(AVERROR(ENOMEM)));
        return nullptr;
    }
    // Our rows run bottom-up: the converter reads the frame top-down as stored and writes our
    // rows from the last in memory upwards. Flipping on the reading side instead ran the
    // converter at half its speed (1.8 against 1.0 ms per 1920x1080 frame here, where decoding
    // it takes 15 ms on one thread), and it paired luma and chroma rows wrongly for pictures of
    // odd height. Each row's writes stay within its stride, so no row spills into another; the
    // padding the converter may overwrite is cleared below.
    const std::uint8_t* source[4] = {decoded.data[0], decoded.data[1], decoded.data[2],
                                     decoded.data[3]};
    const int sourceStride[4] = {decoded.linesize[0], decoded.linesize[1], decoded.linesize[2],
                                 decoded.linesize[3]};
    std::uint8_t* target[4] = {pixels.Row(h - 1), nullptr, nullptr, nullptr};
    const int targetStride[4] = {-pixels.stride, 0, 0, 0};
    if (sws_scale(sws.get(), source, sourceStride, 0, h, target, targetStride) != h) {
        SetError(error, "cannot convert the frame");
        return nullptr;
    }
    const std::size_t used = std::size_t(w) * 3;
    if (std::size_t(pixels.stride) > used) {
        for (int row = 0; row < h; ++row) {
            std::memset(pixels.Row(row) + used, 0, std::size_t(pixels.stride) - used);
        }
    }
    return std::make_shared<const DecodedImage>(std::move(pixels));
}

namespace {

// The index cache file: a text header naming the file it belongs to, then the index in the
// byte order of the machine that wrote it, then a CRC-32 of everything before it.
constexpr const char* kCacheMagic = "tavlo video index 1\n";
constexpr std::uint32_t kByteOrderMark = 0x01020304;
constexpr std::size_t kPacketRecord = 3 * 8 + 4 + 1;
constexpr std::size_t kFrameRecord = 8 + 4 + 4;
constexpr std::size_t kCountsBytes = 4 + 8 + 8;
constexpr std::size_t kCrcBytes = 4;

template <typename T>
void Put(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

template <typename T>
T Take(const char*& in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

std::uint32_t Crc(const char* data, std::size_t size) {
    return av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0, reinterpret_cast<const std::uint8_t*>(data),
                  size);
}

}  // namespace

std::string VideoSource::Impl::CacheHeader() const {
    return std::string(kCacheMagic) + absolutePath + "\n" + std::to_string(fileSize) + " " +
           std::to_string(modifiedNs) + " " + std::to_string(changedNs) + " " +
           std::to_string(inode) + " " +
           std::to_string(device) + "\n";
}

bool VideoSource::Impl::ReadIndexCache() {
    if (cachePath.empty()) {
        return false;
    }
    std::string reason;
    const int fd = OpenRegularFile(cachePath, reason);
    if (fd < 0) {
        return false;
    }
    // Every packet takes at least one byte of the video, which bounds what a cache file of
    // this video can hold whatever it says: a damaged or foreign one never makes us allocate
    // more than its true size allows.
    const std::string header = CacheHeader();
    const std::int64_t packetLimit = std::min(options.maxPackets, fileSize);
    const std::int64_t largest = std::int64_t(header.size() + kCountsBytes + kCrcBytes) +
                                 packetLimit * std::int64_t(kPacketRecord + kFrameRecord);
    struct stat info {};
    std::string bytes;
    if (::fstat(fd, &info) == 0 && info.st_size <= largest &&
        std::size_t(info.st_size) >= header.size() + kCountsBytes + kCrcBytes) {
        bytes.resize(std::size_t(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += std::size_t(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    if (bytes.size() < header.size() + kCountsBytes + kCrcBytes ||
        bytes.compare(0, header.size(), header) != 0) {
        return false;
    }
    const std::size_t body = bytes.size() - kCrcBytes;
    const char* end = bytes.data() + body;
    if (Take<std::uint32_t>(end) != Crc(bytes.data(), body)) {
        return false;
    }
    const char* in = bytes.data() + header.size();
    const auto mark = Take<std::uint32_t>(in);
    const auto packetCount = Take<std::int64_t>(in);
    const auto frameCount = Take<std::int64_t>(in);
    if (mark != kByteOrderMark || packetCount < 1 || packetCount > packetLimit ||
        frameCount < 1 || frameCount > packetCount ||
        std::size_t(body - header.size() - kCountsBytes) !=
            std::size_t(packetCount) * kPacketRecord + std::size_t(frameCount) * kFrameRecord) {
        return false;
    }
    std::vector<PacketEntry> readPackets(static_cast<std::size_t>(packetCount));
    std::int64_t shown = 0;
    for (PacketEntry& e : readPackets) {
        e.pos = Take<std::int64_t>(in);
        e.pts = Take<std::int64_t>(in);
        e.dts = Take<std::int64_t>(in);
        e.frame = Take<std::int32_t>(in);
        const auto key = Take<std::uint8_t>(in);
        if (e.frame < -1 || e.frame >= frameCount || key > 1) {
            return false;
        }
        e.key = key != 0;
        shown += e.frame >= 0 ? 1 : 0;
    }
    std::vector<FrameEntry> readFrames(static_cast<std::size_t>(frameCount));
    for (std::size_t n = 0; n < readFrames.size(); ++n) {
        FrameEntry& f = readFrames[n];
        f.timeMs = Take<std::int64_t>(in);
        f.packet = Take<std::int32_t>(in);
        f.seekPacket = Take<std::int32_t>(in);
        if (f.packet < 0 || f.packet >= packetCount || f.seekPacket < 0 ||
            f.seekPacket >= packetCount || readPackets[std::size_t(f.packet)].frame != int(n)) {
            return false;
        }
    }
    if (shown != frameCount) {
        return false;
    }
    packets = std::move(readPackets);
    frames = std::move(readFrames);
    ChooseIdentity();
    return true;
}

void VideoSource::Impl::WriteIndexCache() const {
    if (cachePath.empty()) {
        return;
    }
    std::string bytes = CacheHeader();
    bytes.reserve(bytes.size() + kCountsBytes + packets.size() * kPacketRecord +
                  frames.size() * kFrameRecord + kCrcBytes);
    Put(bytes, kByteOrderMark);
    Put(bytes, std::int64_t(packets.size()));
    Put(bytes, std::int64_t(frames.size()));
    for (const PacketEntry& e : packets) {
        Put(bytes, e.pos);
        Put(bytes, e.pts);
        Put(bytes, e.dts);
        Put(bytes, std::int32_t(e.frame));
        Put(bytes, std::uint8_t(e.key ? 1 : 0));
    }
    for (const FrameEntry& f : frames) {
        Put(bytes, f.timeMs);
        Put(bytes, std::int32_t(f.packet));
        Put(bytes, std::int32_t(f.seekPacket));
    }
    Put(bytes, Crc(bytes.data(), bytes.size()));
    // The cache only saves time: a folder that cannot be made or a write that fails (a full
    // disk, a read-only home) leaves the video opened all the same, indexed anew next time.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(cachePath).parent_path(), ignored);
    std::string error;
    WriteFileAtomically(cachePath, bytes, error);
}

std::string VideoSource::IndexCachePath(const std::string& directory, const std::string& path) {
    std::error_code failed;
    std::string absolute = std::filesystem::absolute(path, failed).lexically_normal().string();
    if (failed) {
        absolute = path;
    }
    std::uint8_t digest[20] = {};
    if (AVSHA* sha = av_sha_alloc(); sha != nullptr) {
        av_sha_init(sha, 160);
        av_sha_update(sha, reinterpret_cast<const std::uint8_t*>(absolute.data()),
                      absolute.size());
        av_sha_final(sha, digest);
        av_free(sha);
    }
    std::string name;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : digest) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return (std::filesystem::path(directory) / (name + ".index")).string();
}

namespace {

// The reader behind the interface: FFmpeg's demuxer, decoder and scaler.
class FfmpegVideo final : public VideoSource {
  public:
    explicit FfmpegVideo(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
    ~FfmpegVideo() override;
    int FrameCount() const override;
    std::int64_t FrameTimeMs(int n) const override;
    bool IsKeyframe(int n) const override;
    double FrameRate() const override;
    int Width() const override;
    int Height() const override;
    DecodedImagePtr Frame(int n, std::string* error) override;
    const VideoStats& Stats() const override;

  private:
    std::unique_ptr<Impl> impl_;
};

FfmpegVideo::~FfmpegVideo() = default;

}  // namespace

std::unique_ptr<VideoSource> VideoSource::Open(const std::string& path, std::string* error,
                                               const VideoOptions& options) {
    std::string reason;
    const int fd = OpenRegularFile(path, reason);
    if (fd < 0) {
        SetError(error, reason);
        return nullptr;
    }
    // The descriptor was opened without blocking so that opening a pipe could not wait; a
    // regular file reads the same either way, but clear the flag all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat info {};
    const std::int64_t size = ::fstat(fd, &info) == 0 ? std::int64_t(info.st_size) : -1;
    auto impl = std::make_unique<Impl>();
    impl->bytes = FileBytes(fd, size);
    if (!options.indexCacheDirectory.empty() && size >= 0) {
        std::error_code failed;
        impl->absolutePath =
            std::filesystem::absolute(path, failed).lexically_normal().string();
        if (!failed) {
            impl->cachePath = IndexCachePath(options.indexCacheDirectory, path);
            impl->fileSize = size;
            // The change time too: a copy that keeps the modification time still changes it.
            impl->modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 +
                               info.st_mtim.tv_nsec;
            impl->changedNs = std::int64_t(info.st_ctim.tv_sec) * 1000000000 +
                              info.st_ctim.tv_nsec;
            impl->inode = std::int64_t(info.st_ino);
            impl->device = std::int64_t(info.st_dev);
        }
    }
    reason = impl->Open(options);
    if (!reason.empty()) {
        SetError(error, reason);
        return nullptr;
    }
    return std::unique_ptr<VideoSource>(new FfmpegVideo(std::move(impl)));
}

std::unique_ptr<VideoSource> VideoSource::OpenMemory(std::vector<std::uint8_t> bytes,
                                                     std::string* error,
                                                     const VideoOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = MemoryBytes(std::move(bytes));
    const std::string reason = impl->Open(options);
    if (!reason.empty()) {
        SetError(error, reason);
        return nullptr;
    }
    return std::unique_ptr<VideoSource>(new FfmpegVideo(std::move(impl)));
}

int FfmpegVideo::FrameCount() const {
    return int(impl_->frames.size());
}

std::int64_t FfmpegVideo::FrameTimeMs(int n) const {
    if (n < 0 || n >= FrameCount()) {
        return -1;
    }
    return impl_->frames[std::size_t(n)].timeMs;
}

bool FfmpegVideo::IsKeyframe(int n) const {
    if (n < 0 || n >= FrameCount()) {
        return false;
    }
    return impl_->packets[std::size_t(impl_->frames[std::size_t(n)].packet)].key;
}

double FfmpegVideo::FrameRate() const {
    return impl_->frameRate;
}

int FfmpegVideo::Width() const {
    return impl_->width;
}

int FfmpegVideo::Height() const {
    return impl_->height;
}

const VideoStats& FfmpegVideo::Stats() const {
    return impl_->stats;
}

DecodedImagePtr FfmpegVideo::Frame(int n, std::string* error) {
    Impl& s = *impl_;
    if (n < 0 || n >= FrameCount()) {
        SetError(error, "frame " + std::to_string(n) + " is not in the video (0 to " +
                            std::to_string(FrameCount() - 1) + ")");
        return nullptr;
    }
    if (auto found = s.pending.find(n); found != s.pending.end()) {
        FramePtr ready = std::move(found->second);
        s.pending.erase(found);
        return s.Convert(*ready, error);
    }
    const FrameEntry& wanted = s.frames[std::size_t(n)];
    // Decoding on reaches the frame when it is still ahead and no keyframe lies between here
    // and it; the next frame is always reached by decoding on. At the end of the stream the
    // decoder still gives out the frames it holds.
    const bool ahead = s.positioned && n > s.lastFrame;
    if (!(ahead && (wanted.seekPacket <= s.nextPacket || n == s.lastFrame + 1))) {
        if (!s.SeekTo(wanted.seekPacket, error)) {
            return nullptr;
        }
    }

    AVPacket* p = s.packet.get();
    AVFrame* f = s.frame.get();
    int errors = 0;
    for (;;) {
        const int received = avcodec_receive_frame(s.codec.get(), f);
        if (received == 0) {
            errors = 0;
            const std::int64_t label = f->pts;
            if (label < 0 || label >= FrameCount()) {
                av_frame_unref(f);
                continue;
            }
            const int got = int(label);
            s.lastFrame = std::max(s.lastFrame, got);
            if (got == n) {
                DecodedImagePtr image = s.Convert(*f, error);
                av_frame_unref(f);
                return image;
            }
            if (got > n) {
                FramePtr keep(av_frame_alloc());
                if (keep) {
                    av_frame_move_ref(keep.get(), f);
                    s.pending[got] = std::move(keep);
                }
                if (s.pending.size() >= kPendingLimit || s.PendingBytes() > kPendingBytes) {
                    break;
                }
            }
            av_frame_unref(f);
            continue;
        }
        if (received == AVERROR_EOF) {
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            // A damaged frame; the decoder goes on with what follows.
            if (++errors >= kErrorsInARow) {
                break;
            }
            continue;
        }
        if (s.drained) {
            break;
        }
        const int read = s.NextPacket(p);
        if (read < 0) {
            // The end of the stream: the decoder gives out the frames it still holds.
            s.drained = true;
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        int at = s.nextPacket;
        if (s.identity != Identity::Order) {
            // Trust the packet's own identity over counting, should the demuxer have skipped.
            const int found = s.FindPacket(*p);
            at = found >= 0 ? found : -1;
        }
        if (at >= 0) {
            s.nextPacket = at + 1;
        }
        const int label = at >= 0 ? s.packets[std::size_t(at)].frame : -1;
        // The decoder hands each picture back with the timestamp of the packet it came from;
        // giving every packet its frame number as that timestamp tells which frame comes out.
        p->pts = label >= 0 ? label : AV_NOPTS_VALUE;
        p->dts = AV_NOPTS_VALUE;
        ++s.stats.packetsDecoded;
        // A packet the decoder rejects as damaged is passed over; its frame will not come out.
        avcodec_send_packet(s.codec.get(), p);
        av_packet_unref(p);
    }
    s.positioned = s.positioned && !s.drained;
    SetError(error, "frame " + std::to_string(n) + " cannot be decoded");
    return nullptr;
}

}  // namespace tavlo

extern "C" [[gnu::visibility("default")]] tavlo::VideoSource* tavlo_open_video(
    const std::string* path, std::string* error, const tavlo::VideoOptions* options) {
    return tavlo::VideoSource::Open(*path, error, *options).release();
}
