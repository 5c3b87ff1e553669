#include "annotation/AnnotationFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "layers/GestureEvent.h"
#include "platform/Prompter.h"
#include "platform/RegularFile.h"
#include "segmentation/SegRecords.h"

namespace tavlo {

namespace {

// Blank, tab, line feed, vertical tab, form feed, carriage return: the C locale's isspace.
// Looked up in a table: every byte of a file passes this test at least once.
constexpr std::array<bool, 256> kSpaces = [] {
    std::array<bool, 256> spaces{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        spaces[c] = true;
    }
    return spaces;
}();

bool IsSpace(char c) {
    return kSpaces[static_cast<unsigned char>(c)];
}

std::string Format(const char* format, auto... values) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Appends `value` as "%i" writes it. The file is also formatted for the crash-recovery file on
// the interface thread; snprintf per number made that several times slower.
void AppendInt(std::string& out, int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The directory part of a path: up to and including its last '/'.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The type a sequence is rebuilt from: the first image's extension. For the usual three-letter
// extensions this is its last three characters; longer ones ("tiff", "jpeg") must come back
// whole or the sequence could not be found again.
std::string SequenceType(const std::vector<std::string>& fileNames) {
    if (fileNames.empty()) {
        return "";
    }
    const std::string& first = fileNames.front();
    const std::size_t dot = first.rfind('.');
    if (dot != std::string::npos) {
        return first.substr(dot + 1);
    }
    return first.size() <= 3 ? first : first.substr(first.size() - 3);
}

// Writers of one line of a record into a buffer on the stack, which is then appended to the
// text at once: contour points and events make up most of a file, and appending their pieces
// one by one cost more than formatting them. Each returns the end of what it wrote; an int
// takes at most 11 characters.
char* PutInt(char* at, int value) {
    return std::to_chars(at, at + 11, value).ptr;
}

// `value` as "%0<width>i" writes it: zeros between the sign and the digits up to `width`
// characters in all (at most 11 characters when `width` is 11 or less).
char* PutPadded(char* at, int value, int width) {
    char digits[11];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const char* from = digits;
    if (value < 0) {
        *at++ = '-';
        ++from;
    }
    for (int length = int(end - digits); length < width; ++length) {
        *at++ = '0';
    }
    return std::copy(from, end, at);
}

char* PutText(char* at, std::string_view text) {
    return std::copy(text.begin(), text.end(), at);
}

// Appends EscapeName(name) without building it apart: the writer escapes a name for every
// record, and most names need no escape at all.
void AppendName(std::string& out, std::string_view name) {
    if (name.empty()) {
        out += '%';
        return;
    }
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsSpace(c) || c == '%'; })) {
        out += name;
        return;
    }
    for (char c : name) {
        // Every byte the reader splits tokens at, and the escape character itself.
        if (IsSpace(c) || c == '%') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
}

void AppendImageName(std::string& out, const std::vector<std::string>& fileNames,
                     std::uint32_t index) {
    AppendName(out, index < fileNames.size() ? std::string_view(fileNames[index]) : "");
}

// Records of the type-1 layers, grouped image by image, then layer by layer, then in each
// layer's own order; records outside the image list are left out.
struct RecordRef {
    int image;
    int layer;
    int index;
};

template <typename GetRecords>
std::vector<RecordRef> GroupByImage(const AnnotationSource& source, int imageCount,
                                    GetRecords records) {
    std::vector<RecordRef> refs;
    for (std::size_t layer = 0; layer < source.layers.size(); ++layer) {
        const Layer* l = source.layers[layer];
        const SegStore* store = l->GetType() == LayerType::Segmentation ? l->Segmentation() : nullptr;
        if (store == nullptr) {
            continue;
        }
        const auto& list = records(*store);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const int image = list[i].imageIndex;
            if (image >= 0 && image < imageCount) {
                refs.push_back(RecordRef{image, int(layer), int(i)});
            }
        }
    }
    std::stable_sort(refs.begin(), refs.end(),
                     [](const RecordRef& a, const RecordRef& b) { return a.image < b.image; });
    return refs;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// How many of the eight bytes of `word`, in memory order, are decimal digits before the
// first one that is not (8 when all are). A byte is a digit when its upper half is 3 and
// adding 6 leaves it so; the carry of that addition can only spoil bytes after the first
// non-digit, which do not count.
int LeadingDigits(std::uint64_t word) {
    const std::uint64_t high = word & (0xF0 * kEachByte);
    const std::uint64_t raised = (word + 0x06 * kEachByte) & (0xF0 * kEachByte);
    const std::uint64_t nonDigits = (high ^ (0x30 * kEachByte)) | (raised ^ (0x30 * kEachByte));
    return nonDigits == 0 ? 8 : std::countr_zero(nonDigits) / 8;
}

// The value of the first `count` (1 to 8) bytes of `word`, all digits: they are moved to
// the top as the last digits of an eight-digit number with leading zeros, which is then
// combined pairwise: digits into two-digit, four-digit and the eight-digit number.
std::uint64_t DigitValue(std::uint64_t word, int count) {
    std::uint64_t d = (word - 0x30 * kEachByte) << (64 - 8 * count);
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FF;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFF;
    return (d * 10000 + (d >> 32)) & 0xFFFFFFFF;
}

// White-space separated tokens, read the way formatted input reads them: an integer read that
// fails consumes nothing. Tokens are views into the text, so reading a number or a name costs
// no allocation: a file of many thousand contour points is mostly numbers.
// Tokens are found in windows of 64 bytes classified at once, as masks of where tokens start
// and end: found byte by byte, the start of each token waited for the end of the one before,
// and that chain of loads took most of the time of a file.
class Scanner {
  public:
    // `tooLarge` receives the first number found whose value does not fit (see ReadInt); it
    // is shared by every copy of the scanner.
    Scanner(std::string_view text, const char*& tooLarge)
        : begin_(text.data()),
          pos_(text.data()),
          end_(text.data() + text.size()),
          tooLarge_(&tooLarge) {}

    [[gnu::always_inline]] bool ReadToken(std::string_view& token) {
        if (!Peek(token)) {
            return false;
        }
        Take(token);
        return true;
    }

    // Whole decimal numbers within 32 bits: a token of an optional sign and digits, leading
    // zeros skipped however many there are, whose value fits. Anything else is not an integer
    // and is left unread; so is a number whose value does not fit, which is also recorded
    // (the first one only) for the reader to report: read as something else it would end a
    // list or corrupt a contour without saying why.
    [[gnu::always_inline]] bool ReadInt(int& value) {
        std::string_view token;
        if (!Peek(token) || !IntValue(token, value)) {
            return false;
        }
        Take(token);
        return true;
    }

    // Contour points: pairs of whole numbers of one to four digits without a sign, read into
    // `points` (at most `count` pairs) as pairs of ReadInt calls would read them, for as long
    // as they lie whole with their white space in the next 64 bytes; returns how many pairs
    // were read, 0 when the first is anything else, which ReadInt then decides.
    // Read number by number, each number waited for the end of the one before, and contour
    // points are most of a file. Here the 64 bytes are classified at once, the numbers found
    // in the classification, and the two numbers of a point converted in one word.
    [[gnu::always_inline]] int ReadDigitPairs(ContourPoint* points, int count) {
        // 64 bytes classified, and the four bytes that end each number read, which may begin
        // up to three bytes before the window.
        if (end_ - pos_ < 64 || pos_ - begin_ < 4) {
            return 0;
        }
        const ByteKinds kinds = Classify64(pos_);
        const std::uint64_t token = ~kinds.space;
        // Bit i of `starts` marks a token's first byte, of `ends` the last byte of a token
        // followed by white space within the window. The position is never inside a token,
        // so a token at bit 0 starts there.
        std::uint64_t starts = token & ~(token << 1);
        std::uint64_t ends = token & (kinds.space >> 1);
        // Points can lie up to the first byte that is neither white space nor a digit, and up
        // to the first of five digits in a row (a number too long for the conversion below):
        // a point that reaches beyond ends the batch, and ReadInt decides it.
        const std::uint64_t d = kinds.digit;
        const std::uint64_t fiveDigits = d & (d >> 1) & (d >> 2) & (d >> 3) & (d >> 4);
        const int limit =
            std::min(std::countr_zero(token & ~kinds.digit), std::countr_zero(fiveDigits));
        // Which bytes of the four that end a number of 1 to 4 digits belong to it.
        static constexpr std::uint32_t kKeep[5] = {0, 0xFF000000u, 0xFFFF0000u, 0xFFFFFF00u,
                                                   0xFFFFFFFFu};
        int read = 0;
        int end = 0;
        while (read < count && (ends & (ends - 1)) != 0) {
            const int start1 = std::countr_zero(starts);
            const int end1 = std::countr_zero(ends) + 1;
            starts &= starts - 1;
            ends &= ends - 1;
            const int start2 = std::countr_zero(starts);
            const int end2 = std::countr_zero(ends) + 1;
            starts &= starts - 1;
            ends &= ends - 1;
            if (end2 > limit) {
                break;
            }
            // Each number's digits, as values 0 to 9 (exclusive or, which unlike a
            // subtraction leaves each byte to itself), end its half of a word; the bytes
            // before them are masked away. Then digits are combined pairwise within each half:
            // into two-digit, then four-digit values.
            std::uint32_t digits1 = 0;
            std::uint32_t digits2 = 0;
            std::memcpy(&digits1, pos_ + end1 - 4, 4);
            std::memcpy(&digits2, pos_ + end2 - 4, 4);
            digits1 = (digits1 ^ 0x30303030u) & kKeep[end1 - start1];
            digits2 = (digits2 ^ 0x30303030u) & kKeep[end2 - start2];
            std::uint64_t v = std::uint64_t(digits1) | std::uint64_t(digits2) << 32;
            v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
            v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
            points[read++] = ContourPoint{int(v & 0xFFFF), int(v >> 32), 0};
            end = end2;
        }
        if (read > 0) {
            pos_ += end;
            starts_ = 0;
            ends_ = 0;
        }
        return read;
    }

    [[gnu::always_inline]] bool ReadInts(int* values, int count) {
        for (int i = 0; i < count; ++i) {
            if (!ReadInt(values[i])) {
                return false;
            }
        }
        return true;
    }

    // An integer of at most `width` characters after white space, a sign counting as one of
    // them, as a field of a line written in columns is read: it ends after `width` characters
    // even when more digits follow. The position may then lie inside a token, whose rest is
    // read as a token of its own. False, reading nothing, when no digit comes.
    bool ReadIntByWidth(int& value, int width) {
        const char* p = pos_;
        while (p != end_ && IsSpace(*p)) {
            ++p;
        }
        const char* const stop = p + std::min<std::ptrdiff_t>(width, end_ - p);
        const bool negative = p != stop && *p == '-';
        if (p != stop && (*p == '-' || *p == '+')) {
            ++p;
        }
        const char* const digits = p;
        int v = 0;
        for (; p != stop && unsigned(*p - '0') < 10; ++p) {
            v = v * 10 + (*p - '0');
        }
        if (p == digits) {
            return false;
        }
        value = negative ? -v : v;
        pos_ = p;
        starts_ = 0;
        ends_ = 0;
        return true;
    }

    const char* Position() const { return pos_; }
    // Whether a token goes on at `p` (not white space, not the end).
    bool InToken(const char* p) const { return p != end_ && !IsSpace(*p); }

    // The number recorded as too large, now forgotten; null when there is none.
    const char* TakeTooLarge() { return std::exchange(*tooLarge_, nullptr); }
    void MarkTooLarge(const char* at) {
        if (*tooLarge_ == nullptr) {
            *tooLarge_ = at;
        }
    }

    // Discards tokens up to and including `word`; false at the end of the text.
    bool SkipTo(std::string_view word) {
        std::string_view token;
        while (ReadToken(token)) {
            if (token == word) {
                return true;
            }
        }
        return false;
    }

    // Bytes not read yet: an upper bound for what the rest of the file can still hold.
    std::size_t Remaining() const { return std::size_t(end_ - pos_); }

  private:
    struct ByteKinds {
        std::uint64_t space;  // bit i: byte i is white space
        std::uint64_t digit;  // bit i: byte i is a decimal digit
    };

    // What each of the 64 bytes at `p` is.
    static ByteKinds Classify64(const char* p) {
        ByteKinds kinds{0, 0};
        for (int i = 0; i < 64; i += 16) {
#if defined(__SSE2__)
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // Shifted so that the range sought starts the signed byte range: one comparison
            // then tells whether a byte lies in it. Tab to carriage return are five codes,
            // digits ten.
            const __m128i control = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x80 - '\t')),
                                                   _mm_set1_epi8(-128 + 5));
            const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
            const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x80 - '0')),
                                                 _mm_set1_epi8(-128 + 10));
            kinds.space |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_or_si128(control, blank))))
                           << i;
            kinds.digit |= std::uint64_t(unsigned(_mm_movemask_epi8(digit))) << i;
#else
            for (int k = i; k < i + 16; ++k) {
                kinds.space |= std::uint64_t(IsSpace(p[k])) << k;
                kinds.digit |= std::uint64_t(unsigned(p[k] - '0') < 10) << k;
            }
#endif
        }
        return kinds;
    }

    // The next token, left unread; false at the end of the text.
    [[gnu::always_inline]] bool Peek(std::string_view& token) {
        if (ends_ == 0) {
            Classify();
            if (ends_ == 0) {
                return PeekByBytes(token);
            }
        }
        const int start = std::countr_zero(starts_);
        token = std::string_view(window_ + start, std::size_t(std::countr_zero(ends_) + 1 - start));
        return true;
    }

    // Reads the token Peek gave.
    [[gnu::always_inline]] void Take(std::string_view token) {
        pos_ = token.data() + token.size();
        starts_ &= starts_ - 1;
        ends_ &= ends_ - 1;
    }

    // The window of the 64 bytes at the position. Bit i of `starts_` marks a token's first
    // byte, of `ends_` the last byte of a token followed by white space within the window;
    // tokens are taken from the lowest bits up. The position is never inside a token, so a
    // token at bit 0 starts there. No window (both empty) within 64 bytes of the end.
    void Classify() {
        starts_ = 0;
        ends_ = 0;
        if (end_ - pos_ < 64) {
            return;
        }
        window_ = pos_;
        const ByteKinds kinds = Classify64(pos_);
        const std::uint64_t token = ~kinds.space;
        starts_ = token & ~(token << 1);
        ends_ = token & (kinds.space >> 1);
    }

    // Peek near the end of the text, or for a token too long for a window.
    bool PeekByBytes(std::string_view& token) const {
        const char* p = pos_;
        while (p != end_ && IsSpace(*p)) {
            ++p;
        }
        if (p == end_) {
            return false;
        }
        const char* const start = p;
        // Eight bytes at a time up to the first byte below '!', where white space is; one that
        // is a control character instead belongs to the token, and the search goes on after it.
        while (end_ - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            const std::uint64_t below = (word - 0x21 * kEachByte) & ~word & (0x80 * kEachByte);
            if (below == 0) {
                p += 8;
                continue;
            }
            p += std::countr_zero(below) / 8;
            if (IsSpace(*p)) {
                token = std::string_view(start, std::size_t(p - start));
                return true;
            }
            ++p;
        }
        while (p != end_ && !IsSpace(*p)) {
            ++p;
        }
        token = std::string_view(start, std::size_t(p - start));
        return true;
    }

    // The value of a token that is an integer as ReadInt takes it.
    [[gnu::always_inline]] bool IntValue(std::string_view token, int& value) {
        const char* p = token.data();
        const char* const stop = p + token.size();
        const bool negative = *p == '-';
        if (negative || *p == '+') {
            ++p;
        }
        const std::ptrdiff_t count = stop - p;
        if (count == 0) {
            return false;
        }
        std::uint64_t v = 0;
        if (count < 8 && end_ - p >= 8) {
            // The usual short number, converted without a loop whose end, at a different
            // digit each time, the processor could not foresee.
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            if (LeadingDigits(word) < count) {
                return false;
            }
            v = DigitValue(word, int(count));
        } else {
            // Beyond ten digits after the leading zeros no value fits: the rest is only
            // checked to be digits, and `v` stays below 10^11.
            int significant = 0;
            for (; p != stop; ++p) {
                const unsigned digit = unsigned(*p - '0');
                if (digit >= 10) {
                    return false;
                }
                if (significant <= 10) {
                    v = v * 10 + digit;
                    significant += v != 0;
                }
            }
        }
        if (v > std::uint64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0)) [[unlikely]] {
            MarkTooLarge(token.data());
            return false;
        }
        value = negative ? int(-std::int64_t(v)) : int(v);
        return true;
    }

    const char* begin_;
    const char* pos_;
    const char* end_;
    const char* window_ = nullptr;
    std::uint64_t starts_ = 0;
    std::uint64_t ends_ = 0;
    const char** tooLarge_;
};

// The image list by name, for the image names of a file, built once per read.
// A sequence's images are mostly numbered one after another ("img000123.pgm"): when the
// numbers of the list are consecutive, a name's position is its number less the first, and a
// look-up reads the number and compares one name. Since equal names have equal numbers, such
// a list holds no name twice, and a name whose position holds another name is not listed.
// Otherwise it is an open-addressing table of positions into the list. Each slot holds the
// upper half of the name's hash beside its position, so a probe compares names only when
// their hashes agree: the names of a sequence mostly share their length and a long start. A
// general hash table (QHash, std::unordered_map) allocates per entry or per span and compares
// keys at every probe; with tens of thousands of images that cost more than all the rest of
// the reading.
class ImageTable {
  public:
    explicit ImageTable(const std::vector<std::string>& fileNames) : names_(fileNames) {
        if (IsUniform() || IsNumbered()) {
            return;
        }
        // At most two thirds full, so that probe runs stay short. A list too long for the slots'
        // positions (beyond any file system's directory) is searched name by name instead.
        if (names_.size() >= kNoSlotsBeyond) {
            return;
        }
        std::size_t size = 16;
        while (size < names_.size() + names_.size() / 2) {
            size *= 2;
        }
        slots_.assign(size, 0);
        mask_ = size - 1;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const std::uint64_t hash = Hash(names_[i]);
            std::size_t at = hash & mask_;
            for (;; at = (at + 1) & mask_) {
                if (slots_[at] == 0) {
                    slots_[at] = Slot(hash, i);
                    break;
                }
                // Of equal names the first one's position is what stays.
                if (Matches(slots_[at], hash, names_[i])) {
                    break;
                }
            }
        }
    }

    // The position of the first image named by the file's `token` (escapes undone, or as
    // written when that names none); 0 when none is.
    [[gnu::always_inline]] int FindToken(std::string_view token) const {
        if (uniform_.width != 0) {
            const int at = FindUniform(token);
            return at >= 0 ? at : FindEscaped(token);
        }
        return FindOther(token);
    }

  private:
    static constexpr std::size_t kNoSlotsBeyond = 0x7FFFFFFF;

    // A list whose names are all one name of 8 to 16 bytes with a field of at most eight
    // digits counting up by one ("img000000.pgm", "img000001.pgm", ...), as a sequence of
    // zero-padded numbers is. A token is then one of them exactly when it has the length, the
    // bytes outside the field and a number in the list's range in the field: found from the
    // token's own bytes, without reading the list, which made half the time of the look-ups
    // in a file of many events.
    struct Uniform {
        int width = 0;         // digits in the field; 0 when the list is not of this kind
        std::size_t size = 0;  // bytes of every name
        std::uint64_t head = 0, headKeep = 0;  // bytes 0 to 7 of the names, and which lie outside
        std::uint64_t tail = 0, tailKeep = 0;  // the field; the same for the last eight bytes
        std::size_t fieldWord = 0;             // the eight bytes from here hold the field,
        int fieldShift = 0;                    // this many bits up
        std::uint64_t first = 0;               // the first name's number
    };

    // Whether every name has the form of the first name's, its last run of digits counting
    // up by one from it; keeps that form. No name holds "%": a token with one then never
    // matches as it stands, and is looked up with its escapes undone as any other.
    bool IsUniform() {
        if (names_.empty() || names_.size() >= kNoSlotsBeyond) {
            return false;
        }
        const std::string& name = names_.front();
        const std::size_t size = name.size();
        if (size < 8 || size > 16 || name.find('%') != std::string::npos) {
            return false;
        }
        std::size_t end = size;
        while (end > 0 && unsigned(name[end - 1] - '0') >= 10) {
            --end;
        }
        std::size_t start = end;
        while (start > 0 && unsigned(name[start - 1] - '0') < 10) {
            --start;
        }
        const int width = int(end - start);
        if (width == 0 || width > 8) {
            return false;
        }
        Uniform form;
        form.size = size;
        form.width = width;
        form.head = Load8(name.data());
        form.tail = Load8(name.data() + size - 8);
        // Bytes of the field are left out of the comparison of the ends.
        form.headKeep = ~std::uint64_t(0);
        form.tailKeep = ~std::uint64_t(0);
        for (std::size_t i = start; i < end; ++i) {
            if (i < 8) {
                form.headKeep &= ~(std::uint64_t(0xFF) << (8 * i));
            }
            if (i >= size - 8) {
                form.tailKeep &= ~(std::uint64_t(0xFF) << (8 * (i - (size - 8))));
            }
        }
        form.fieldWord = std::min(start, size - 8);
        form.fieldShift = int(8 * (start - form.fieldWord));
        uniform_ = form;
        UniformNumber(name, uniform_.first);
        for (std::size_t i = 1; i < names_.size(); ++i) {
            std::uint64_t number = 0;
            if (!UniformNumber(names_[i], number) || number != uniform_.first + i) {
                uniform_ = Uniform{};
                return false;
            }
        }
        return true;
    }

    // The number in the field of a name of the list's form; false for a name of another form.
    [[gnu::always_inline]] bool UniformNumber(std::string_view name, std::uint64_t& number) const {
        const Uniform& form = uniform_;
        if (name.size() != form.size) {
            return false;
        }
        const char* const p = name.data();
        const std::uint64_t differ = ((Load8(p) ^ form.head) & form.headKeep) |
                                     ((Load8(p + form.size - 8) ^ form.tail) & form.tailKeep);
        const std::uint64_t field = Load8(p + form.fieldWord) >> form.fieldShift;
        if (differ != 0 || LeadingDigits(field) < form.width) {
            return false;
        }
        number = DigitValue(field, form.width);
        return true;
    }

    // The position of a name of a uniform list; -1 when it is none of them as it stands.
    [[gnu::always_inline]] int FindUniform(std::string_view token) const {
        std::uint64_t number = 0;
        if (!UniformNumber(token, number) || number - uniform_.first >= names_.size()) {
            return -1;
        }
        return int(number - uniform_.first);
    }

    // A token of a uniform list that is none of its names as it stands: with escapes undone
    // it still may be.
    [[gnu::noinline]] int FindEscaped(std::string_view token) const {
        if (!HasPercent(token)) {
            return 0;
        }
        return std::max(FindUniform(UnescapeName(std::string(token))), 0);
    }

    [[gnu::noinline]] int FindOther(std::string_view token) const {
        if (HasPercent(token)) {
            return FindWithPercent(token);
        }
        return std::max(Find(token), 0);
    }

    // Files written before names were escaped hold every name as it is, so that "b%20c.pgm"
    // in one of them names the image "b%20c.pgm" (written today it would read "b%2520c.pgm").
    // The escapes are undone first, as the file was most likely written by today's writer;
    // when no image has that name, the name as written is looked up.
    [[gnu::noinline]] int FindWithPercent(std::string_view token) const {
        const std::string unescaped = UnescapeName(std::string(token));
        const int at = Find(unescaped);
        if (at >= 0 || unescaped == token) {
            return std::max(at, 0);
        }
        return std::max(Find(token), 0);
    }

    // The position of the first image named `name`; -1 when none is.
    [[gnu::always_inline]] int Find(std::string_view name) const {
        if (numbered_) {
            std::uint64_t number = 0;
            if (!NumberOf(name, number) || number - firstNumber_ >= names_.size()) {
                return -1;
            }
            const std::size_t at = std::size_t(number - firstNumber_);
            return SameBytes(names_[at], name) ? int(at) : -1;
        }
        if (slots_.empty()) {
            const auto it = std::find(names_.begin(), names_.end(), name);
            return it == names_.end() ? -1 : int(it - names_.begin());
        }
        const std::uint64_t hash = Hash(name);
        for (std::size_t at = hash & mask_; slots_[at] != 0; at = (at + 1) & mask_) {
            if (Matches(slots_[at], hash, name)) {
                return int((slots_[at] & 0xFFFFFFFFu) - 1);
            }
        }
        return -1;
    }

    // Whether the list's numbers run on by one from the first name's; keeps the first.
    bool IsNumbered() {
        if (names_.empty() || names_.size() >= kNoSlotsBeyond ||
            !NumberOf(names_.front(), firstNumber_)) {
            return false;
        }
        for (std::size_t i = 1; i < names_.size(); ++i) {
            std::uint64_t number = 0;
            if (!NumberOf(names_[i], number) || number != firstNumber_ + i) {
                return false;
            }
        }
        numbered_ = true;
        return true;
    }

    static std::uint64_t Load8(const char* p) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        return word;
    }

    // The bytes of a name shorter than eight, in the order Load8 would give them.
    static std::uint64_t LoadShort(const char* p, std::size_t size) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < size; ++i) {
            word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        }
        return word;
    }

    // A name's number: its last run of digits (the last 18 of a longer run). False when it
    // holds no digit. Read from the classified last sixteen bytes of the name when the run
    // lies within them and has at most eight digits, as it does in the names of a sequence;
    // byte by byte, this took as long as the rest of a look-up.
    [[gnu::always_inline]] static bool NumberOf(std::string_view name, std::uint64_t& number) {
        const std::size_t size = name.size();
        if (size == 0) {
            return false;
        }
        const char* const end = name.data() + size;
        // Bit i of `digits`: byte end - 16 + i is a digit (none before the name's start).
        // `high` holds bytes end - 8 to end - 1.
        const std::uint64_t high =
            size >= 8 ? Load8(end - 8) : LoadShort(name.data(), size) << (8 * (8 - size));
        unsigned digits = DigitBits(high) << 8;
        if (size >= 16) {
            digits |= DigitBits(Load8(end - 16));
        } else if (size > 8) {
            digits |= DigitBits(Load8(name.data())) << (16 - size);
        }
        if (digits == 0) {
            return size > 16 && NumberOfByBytes(name, number);
        }
        const int last = std::bit_width(digits) - 1;
        const int first = std::bit_width(~digits & ((1u << last) - 1));
        const int count = last - first + 1;
        if (count > 8 || (first == 0 && size > 16)) {
            return NumberOfByBytes(name, number);
        }
        number =
            DigitValue(first >= 8 ? high >> (8 * (first - 8)) : Load8(end - 16 + first), count);
        return true;
    }

    // Bit i: byte i of `word` is a decimal digit. A byte b is one when b ^ '0' is below ten;
    // the sum stays within each byte.
    static unsigned DigitBits(std::uint64_t word) {
        const std::uint64_t x = word ^ (0x30 * kEachByte);
        const std::uint64_t notDigit =
            (((x & (0x7F * kEachByte)) + (0x76 * kEachByte)) | x) & (0x80 * kEachByte);
        return unsigned((((~notDigit & (0x80 * kEachByte)) >> 7) * 0x0102040810204080) >> 56);
    }

    static bool NumberOfByBytes(std::string_view name, std::uint64_t& number) {
        const char* const begin = name.data();
        const char* p = begin + name.size();
        while (p != begin && unsigned(p[-1] - '0') >= 10) {
            --p;
        }
        if (p == begin) {
            return false;
        }
        std::uint64_t value = 0;
        std::uint64_t scale = 1;
        for (int k = 0; k < 18 && p != begin && unsigned(p[-1] - '0') < 10; ++k, --p) {
            value += unsigned(p[-1] - '0') * scale;
            scale *= 10;
        }
        number = value;
        return true;
    }

    [[gnu::always_inline]] static bool HasPercent(std::string_view name) {
        const std::size_t size = name.size();
        auto percent = [](std::uint64_t word) {
            const std::uint64_t x = word ^ (std::uint64_t('%') * kEachByte);
            return ((x - kEachByte) & ~x & (0x80 * kEachByte)) != 0;  // a byte of x is zero
        };
        if (size < 8) {
            return name.find('%') != std::string_view::npos;
        }
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            if (percent(Load8(name.data() + i))) {
                return true;
            }
        }
        return percent(Load8(name.data() + size - 8));
    }

    static std::uint64_t Fold(std::uint64_t hash, std::uint64_t word) {
        const std::uint64_t mixed = (hash ^ word) * 0x9E3779B97F4A7C15;
        return mixed ^ (mixed >> 32);
    }

    // Eight bytes at a time, the last eight overlapping the word before when the length is no
    // multiple of eight: a look-up per image name of a file, and a general-purpose hash took
    // most of each.
    static std::uint64_t Hash(std::string_view name) {
        const char* p = name.data();
        std::size_t left = name.size();
        std::uint64_t hash = Fold(0, left);
        if (left < 8) {
            hash = Fold(hash, LoadShort(p, left));
        } else {
            for (; left > 8; left -= 8, p += 8) {
                hash = Fold(hash, Load8(p));
            }
            hash = Fold(hash, Load8(p + left - 8));
        }
        hash *= 0xD6E8FEB86659FD93;
        return hash ^ (hash >> 32);
    }

    [[gnu::always_inline]] static bool SameBytes(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) {
            return false;
        }
        const std::size_t size = a.size();
        if (size < 8) {
            return LoadShort(a.data(), size) == LoadShort(b.data(), size);
        }
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            if (Load8(a.data() + i) != Load8(b.data() + i)) {
                return false;
            }
        }
        return Load8(a.data() + size - 8) == Load8(b.data() + size - 8);
    }

    // Upper half of the hash, position + 1 (0 marks an empty slot).
    static std::uint64_t Slot(std::uint64_t hash, std::size_t position) {
        return (hash >> 32 << 32) | std::uint64_t(position + 1);
    }
    bool Matches(std::uint64_t slot, std::uint64_t hash, std::string_view name) const {
        return (slot >> 32) == (hash >> 32) && SameBytes(names_[(slot & 0xFFFFFFFFu) - 1], name);
    }

    const std::vector<std::string>& names_;
    Uniform uniform_;
    bool numbered_ = false;
    std::uint64_t firstNumber_ = 0;
    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
};

// A name token as held: escapes undone. Only a token holding "%" can differ from its text.
std::string NameOf(std::string_view token) {
    const std::string text(token);
    return token.find('%') == std::string_view::npos ? text : UnescapeName(text);
}

// Appends `count` points read as "x y" pairs. False at the first pair that is not two
// integers, with the points before it appended. Kept apart from the rest of the reader and
// reading from its own copy of the scanner, so that the loop over a file's points keeps its
// position and counters in registers.
[[gnu::noinline]] bool ReadPoints(Scanner& scanner, std::vector<ContourPoint>& points, int count) {
    Scanner in = scanner;
    // The announced count sizes nothing beyond what the rest of the file could hold (a point
    // takes at least four bytes).
    points.reserve(points.size() +
                   std::min<std::size_t>(std::size_t(std::max(count, 0)), in.Remaining() / 4));
    // Points are gathered in a small batch and appended batch by batch: appended one by one,
    // each waited for the vector's end written by the one before.
    // Left uninitialised: a point is written before it is appended, and filling the batch
    // with default points first, on every contour, showed in the time of a file.
    constexpr int kBatch = 64;
    union Batch {
        Batch() {}
        ContourPoint points[kBatch];
    } storage;
    ContourPoint* const batch = storage.points;
    int filled = 0;
    bool ok = true;
    for (int i = 0; i < count;) {
        int read = in.ReadDigitPairs(batch + filled, std::min(count - i, kBatch - filled));
        if (read == 0) {
            // Read into two variables, not a pair in memory: the point is then built from
            // registers, where a pair stored as two numbers and loaded as one had to wait.
            int x = 0;
            int y = 0;
            if (!in.ReadInt(x) || !in.ReadInt(y)) {
                ok = false;
                break;
            }
            batch[filled] = ContourPoint{x, y, 0};
            read = 1;
        }
        i += read;
        filled += read;
        if (filled == kBatch) {
            points.insert(points.end(), batch, batch + kBatch);
            filled = 0;
        }
    }
    points.insert(points.end(), batch, batch + filled);
    scanner = in;
    return ok;
}

constexpr const char* kObjectCorrupted = "Attempt to read object:\nFile Corrupted";
constexpr const char* kContourCorrupted = "Attempt to read contour:\nFile Corrupted";
constexpr const char* kPointsCorrupted = "Attempt to read contour points:\nFile Corrupted";

// The object list up to the first line that is no object, into the stores of the file's layers
// by position (null where the layer is no segmentation layer: its objects are read and
// dropped). Returns the message of a corrupt contour, null when none is. Kept apart from the
// rest of the reader, reading from its own copy of the scanner, for the reason ReadEvents is.
[[gnu::noinline]] const char* ReadObjects(Scanner& scanner, const std::vector<SegStore*>& stores,
                                          const ImageTable& imageIndex) {
    Scanner in = scanner;
    std::string_view token;
    for (;;) {
        int serial = 0;
        std::string_view imageName;
        int layerPosition = 0;
        int contourCount = 0;
        if (!in.ReadInt(serial) || !in.ReadToken(imageName) || !in.ReadInt(layerPosition) ||
            !in.ReadInt(contourCount)) {
            break;
        }
        // Objects of a layer that is not a segmentation layer are read and dropped.
        SegObject discarded;
        SegStore* store = layerPosition >= 0 && std::size_t(layerPosition) < stores.size()
                              ? stores[std::size_t(layerPosition)]
                              : nullptr;
        if (store != nullptr) {
            store->objects.push_back(SegObject{});
        }
        SegObject& object = store != nullptr ? store->objects.back() : discarded;
        object.imageIndex = imageIndex.FindToken(imageName);

        if (!in.SkipTo("#CONTOURLIST")) {
            return kContourCorrupted;
        }
        if (!in.ReadToken(token)) {
            return kContourCorrupted;
        }
        if (token == "#ENDLIST" && contourCount == 0) {
            // An object whose contours were all deleted: written with an empty contour list.
            continue;
        }
        if (token != "#NEW") {
            return kContourCorrupted;
        }
        // The announced count sizes nothing beyond what the rest of the file could hold (a
        // contour takes at least sixteen bytes: "#NEW" and its five numbers).
        object.contours.reserve(
            std::min<std::size_t>(std::size_t(std::max(contourCount, 0)), in.Remaining() / 16));
        for (;;) {
            int header[5];
            if (!in.ReadInts(header, 5)) {
                break;  // this object is done
            }
            object.contours.push_back(Contour{});
            Contour& contour = object.contours.back();
            contour.inner = header[1] != 0;
            if (!ReadPoints(in, contour.points, header[2])) {
                return kPointsCorrupted;
            }
            // A contour just read holds no main point, so each mark goes straight to its
            // point, where SetMainPoint would first search the contour for it: mark 2 after
            // mark 1, so that a point named twice keeps 2.
            for (int mark = 1; mark <= 2; ++mark) {
                const int index = header[2 + mark];
                if (index >= 0 && std::size_t(index) < contour.points.size()) {
                    contour.points[std::size_t(index)].mainMark = mark;
                }
            }
            if (!in.ReadToken(token) || (token != "#NEW" && token != "#ENDLIST")) {
                return kContourCorrupted;
            }
            // "#NEW" always opens another contour of this object, even beyond the announced
            // count, so that no contour of a hand-edited file is lost.
            if (token == "#ENDLIST" && int(object.contours.size()) >= contourCount) {
                break;
            }
        }
    }
    scanner = in;
    return nullptr;
}

// The fingertip lines up to the first that is not one, into the stores of the file's layers by
// position (null where the layer is no segmentation layer). Kept apart from the rest of the
// reader, reading from its own copy of the scanner, for the reason ReadEvents is.
[[gnu::noinline]] void ReadFingers(Scanner& scanner, const std::vector<SegStore*>& stores,
                                   const ImageTable& imageIndex) {
    Scanner in = scanner;
    for (;;) {
        int layerPosition = 0;
        std::string_view imageName;
        int coordinates[10];
        if (!in.ReadInt(layerPosition) || !in.ReadToken(imageName) ||
            !in.ReadInts(coordinates, 10)) {
            break;
        }
        SegStore* store = layerPosition >= 0 && std::size_t(layerPosition) < stores.size()
                              ? stores[std::size_t(layerPosition)]
                              : nullptr;
        if (store != nullptr) {
            FingerSet set(imageIndex.FindToken(imageName));
            for (int k = 0; k < kFingerCount; ++k) {
                set.tips[std::size_t(k)] = FingerTip{coordinates[2 * k], coordinates[2 * k + 1]};
            }
            store->fingers.push_back(set);
        }
    }
    scanner = in;
}

// The four names that end an event line.
[[gnu::always_inline]] inline bool ReadEventNames(Scanner& in, std::string_view* names) {
    return in.ReadToken(names[0]) && in.ReadToken(names[1]) && in.ReadToken(names[2]) &&
           in.ReadToken(names[3]);
}

// An event line whose numbers are not four tokens of their own, read again from its start: its
// four numbers are fields of 4, 2, 2 and 2 characters, as a writer of columns may have left
// them touching ("\t0000020200 ..."). `tooLarge` is the number of the line found too large when
// read as a whole token; it is reported unless the fields took it whole, as touching numbers
// ("9999010101") are. False at the end of the list.
[[gnu::noinline]] bool ReadEventLineByWidth(Scanner& in, const char* tooLarge, int* numbers,
                                            std::string_view* names) {
    static constexpr int kWidths[4] = {4, 2, 2, 2};
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) {
        ok = in.ReadIntByWidth(numbers[k], kWidths[k]);
    }
    if (tooLarge != nullptr && (!ok || (tooLarge < in.Position() && in.InToken(in.Position())))) {
        in.MarkTooLarge(tooLarge);
        return false;
    }
    return ok && ReadEventNames(in, names);
}

// The event lines up to the first that is not one, into the lists of the file's layers by
// position (null where the layer holds no events). Kept apart from the rest of the reader and
// reading from its own copy of the scanner, so that the loop over a file's events keeps its
// position and counters in registers.
// The numbers are read as whole tokens first, as they are written: numbers wider than their
// columns (ten thousand events and more, layer positions, person/modality and gesture/action
// indexes above 99) then read back as written. Only a line that does not read so is read again
// by columns.
[[gnu::noinline]] void ReadEvents(Scanner& scanner, const std::vector<EventList*>& eventLists,
                                  const ImageTable& imageIndex) {
    Scanner in = scanner;
    for (;;) {
        int numbers[4];  // serial, layer, person (the layer's own modality rules), gesture
        std::string_view names[4];
        const Scanner lineStart = in;
        if (!in.ReadInts(numbers, 4) || !ReadEventNames(in, names)) [[unlikely]] {
            const char* const tooLarge = in.TakeTooLarge();
            in = lineStart;
            if (!ReadEventLineByWidth(in, tooLarge, numbers, names)) {
                break;
            }
        }
        const int layer = numbers[1];
        if (layer < 0 || std::size_t(layer) >= eventLists.size() ||
            eventLists[std::size_t(layer)] == nullptr) {
            continue;
        }
        std::uint32_t index[4];
        for (int k = 0; k < 4; ++k) {
            index[k] = std::uint32_t(imageIndex.FindToken(names[k]));
        }
        eventLists[std::size_t(layer)]->Append(FrameRange{index[0], index[3], true},
                                               FrameRange{index[1], index[2], true}, numbers[3]);
    }
    scanner = in;
}

bool Fail(Prompter& prompter, const std::string& message) {
    prompter.Message(message);
    return false;
}

// A file that ends before one of its sections is as corrupt as one with a broken record.
bool MissingSection(Prompter& prompter, const std::string& section) {
    return Fail(prompter, "Attempt to read " + section + ":\nFile Corrupted");
}

// A number too large for the reader, named by its line so that it can be found and mended.
bool NumberOutOfRange(Prompter& prompter, std::string_view text, const char* at) {
    const auto line = 1 + std::count(text.data(), at, '\n');
    return Fail(prompter,
                "Attempt to read line " + std::to_string(line) + ":\nNumber out of range");
}

}  // namespace

std::string EscapeName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    AppendName(out, name);
    return out;
}

std::string UnescapeName(const std::string& token) {
    if (token == "%") {
        return "";
    }
    // Only the codes the writer makes are decoded: a "%" followed by anything else was written
    // literally (by hand, or by a writer that escaped less) and must stay as it is.
    static const std::pair<const char*, char> kCodes[] = {
        {"20", ' '},  {"09", '\t'}, {"0A", '\n'}, {"0B", '\v'},
        {"0C", '\f'}, {"0D", '\r'}, {"25", '%'},
    };
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] == '%' && i + 2 < token.size()) {
            const auto code =
                std::find_if(std::begin(kCodes), std::end(kCodes),
                             [&](const auto& c) { return token.compare(i + 1, 2, c.first) == 0; });
            if (code != std::end(kCodes)) {
                out += code->second;
                i += 2;
                continue;
            }
        }
        out += token[i];
    }
    return out;
}

namespace {

// About the size of the file, so that its text is allocated once: grown step by step, a text of
// megabytes was copied again at every step, into memory the system hands over page by page,
// and that cost more than the formatting. Estimated for the usual record (names of about the
// length of the sequence's first and last, points of three-digit coordinates); a larger file
// only grows its text once more.
std::size_t EstimatedSize(const AnnotationSource& source,
                          const std::vector<std::string>& fileNames) {
    const std::size_t name =
        fileNames.empty() ? 16 : std::max(fileNames.front().size(), fileNames.back().size()) + 1;
    std::size_t size = 4096;
    for (const Layer* layer : source.layers) {
        size += 64;
        if (const SegStore* store = layer->Segmentation()) {
            for (const SegObject& object : store->objects) {
                size += 48 + name;
                for (const Contour& contour : object.contours) {
                    size += 40 + 12 * contour.points.size();
                }
            }
            size += store->fingers.size() * (96 + name);
        }
        if (const EventList* events = layer->Events()) {
            size += std::size_t(events->Count()) * (40 + 4 * name);
        }
    }
    return size;
}

}  // namespace

std::string FormatAnnotationFile(const AnnotationSource& source) {
    static const std::vector<std::string> kNoNames;
    static const NameList kNoList;
    const std::vector<std::string>& fileNames = source.fileNames ? *source.fileNames : kNoNames;
    const NameList& persons = source.persons ? *source.persons : kNoList;
    const NameList& gestures = source.gestures ? *source.gestures : kNoList;
    const int imageCount = int(fileNames.size());

    std::string out;
    out.reserve(EstimatedSize(source, fileNames));
    out += "#PATH ";
    out += DirectoryOf(source.annotationFileName) == source.sequenceDir
               ? std::string("./")
               : EscapeName(source.sequenceDir);
    out += "\n#TYPE " +
           EscapeName(source.sequenceType.empty() ? SequenceType(fileNames) : source.sequenceType) +
           "\n\n";

    auto writeList = [&](const char* header, const NameList& list) {
        out += header;
        for (int i = 0; i < list.Count(); ++i) {
            out += Format("\t%02i ", i) + EscapeName(list.EntryName(i)) + "\n";
        }
        out += "#ENDLIST\n\n";
    };
    writeList("#Person_Modality_List\n", persons);
    writeList("#Action_Gesture_List\n", gestures);

    out += "Layer Name Type Modality Visible\n#Annotation_Layers\n";
    for (std::size_t i = 0; i < source.layers.size(); ++i) {
        const Layer& layer = *source.layers[i];
        out += Format("\t%02i ", int(i)) + EscapeName(layer.GetName()) +
               Format(" %i %i %i\n", LayerTypeNumber(layer.GetType()), layer.GetModality(),
                      layer.IsLayerVisible() ? 1 : 0);
    }
    out += "#ENDLIST\n\n";

    out += "Object format: object imagenumber layer no_of_contours\n";
    out += "Contour format: contournumber inner no_of_points mp1 mp2\n[x y]*no_points\n";
    out += "#OBJECTLIST\n";
    int serial = 0;
    for (const RecordRef& ref : GroupByImage(
             source, imageCount, [](const SegStore& s) -> auto& { return s.objects; })) {
        const SegObject& object =
            source.layers[std::size_t(ref.layer)]->Segmentation()->objects[std::size_t(ref.index)];
        AppendInt(out, serial++);
        out += ' ';
        AppendName(out, fileNames[std::size_t(ref.image)]);
        out += ' ';
        AppendInt(out, ref.layer);
        out += ' ';
        AppendInt(out, int(object.contours.size()));
        out += "\n\t#CONTOURLIST\n";
        for (std::size_t c = 0; c < object.contours.size(); ++c) {
            const Contour& contour = object.contours[c];
            char line[96];
            char* at = PutText(line, "\t#NEW\n\t");
            for (const int value : {int(c), contour.inner ? 1 : 0, int(contour.points.size()),
                                    MainPointIndex(contour, 1), MainPointIndex(contour, 2)}) {
                at = PutInt(at, value);
                *at++ = ' ';
            }
            at[-1] = '\n';
            out.append(line, at);
            for (const ContourPoint& p : contour.points) {
                char point[32];
                char* end = PutText(point, "\t\t");
                end = PutInt(end, p.x);
                *end++ = ' ';
                end = PutInt(end, p.y);
                *end++ = '\n';
                out.append(point, end);
            }
        }
        out += "\t#ENDLIST\n";
    }
    out += "#ENDLIST\n\n";

    out += "#FINGERLIST\n";
    for (const RecordRef& ref : GroupByImage(
             source, imageCount, [](const SegStore& s) -> auto& { return s.fingers; })) {
        const FingerSet& set =
            source.layers[std::size_t(ref.layer)]->Segmentation()->fingers[std::size_t(ref.index)];
        AppendInt(out, ref.layer);
        out += ' ';
        AppendName(out, fileNames[std::size_t(ref.image)]);
        char tips[2 * kFingerCount * 12 + 1];
        char* at = tips;
        for (const FingerTip& tip : set.tips) {
            *at++ = ' ';
            at = PutInt(at, tip.x);
            *at++ = ' ';
            at = PutInt(at, tip.y);
        }
        *at++ = '\n';
        out.append(tips, at);
    }
    out += "#ENDLIST\n\n";

    out += "Event Layer Person Gesture Action_Start   Stroke_Start   Stroke_End     Gesture_End\n";
    out += "#EVENTLIST\n";
    std::vector<const EventList*> eventLists;
    for (const Layer* layer : source.layers) {
        eventLists.push_back(layer->GetType() == LayerType::Gestures ? layer->Events() : nullptr);
    }
    EnumerateEvents(imageCount, eventLists, [&](const GestureEvent& e, int layer, int number) {
        char line[80];
        char* at = line;
        *at++ = '\t';
        at = PutPadded(at, number, 4);
        at = PutText(at, "    ");
        at = PutPadded(at, layer, 2);
        at = PutText(at, "    ");
        at = PutPadded(at, source.layers[std::size_t(layer)]->GetModality(), 2);
        at = PutText(at, "     ");
        at = PutPadded(at, e.gestureIndex, 2);
        at = PutText(at, "    ");
        out.append(line, at);
        for (const std::uint32_t image :
             {e.gesture.start, e.stroke.start, e.stroke.end, e.gesture.end}) {
            AppendImageName(out, fileNames, image);
            out += ' ';
        }
        out.back() = '\n';
        return true;
    });
    out += "#ENDLIST\n\n";
    return out;
}

bool ParseAnnotationFile(std::string_view text, AnnotationSink& sink, Prompter& prompter) {
    // Where a number too large was met: a list or a record then ended there, and the reason
    // is reported in place of whatever else that end would have meant.
    const char* tooLarge = nullptr;
    Scanner in(text, tooLarge);
    std::string_view token;
    std::string_view path;
    std::string_view type;
    if (!in.ReadToken(token) || token != "#PATH" || !in.ReadToken(path) || !in.ReadToken(token) ||
        token != "#TYPE" || !in.ReadToken(type)) {
        return Fail(prompter, "Attempt to read header:\nFile Corrupted");
    }
    if (!sink.LoadSequence(path == "./" ? std::string() : NameOf(path), NameOf(type))) {
        return false;
    }
    // Image names resolve as the document's FindFileIndex does (first match, 0 when absent),
    // through a table built once: a long sequence has thousands of names, each looked up
    // several times. The table's keys are views of the image list, which stays as it is while
    // the file is read.
    const ImageTable imageIndex(sink.FileNames());

    auto readList = [&](NameList& list) {
        int position = 0;
        std::string_view entry;
        std::vector<std::string> entries;
        while (in.ReadInt(position) && in.ReadToken(entry)) {
            entries.push_back(NameOf(entry));
        }
        list.AddEntries(std::move(entries));
    };
    if (!in.ReadToken(token) || token != "#Person_Modality_List") {
        return MissingSection(prompter, "#Person_Modality_List");
    }
    readList(sink.Persons());
    if (tooLarge != nullptr) {
        return NumberOutOfRange(prompter, text, tooLarge);
    }
    if (!in.SkipTo("#Action_Gesture_List")) {
        return MissingSection(prompter, "#Action_Gesture_List");
    }
    readList(sink.Gestures());
    if (tooLarge != nullptr) {
        return NumberOutOfRange(prompter, text, tooLarge);
    }

    // The k-th layer line of this file: records name their layer by that position. A line of
    // an unknown type creates nothing, and records that name it are skipped.
    std::vector<Layer*> fileLayers;
    if (!in.SkipTo("#Annotation_Layers")) {
        return MissingSection(prompter, "#Annotation_Layers");
    }
    for (;;) {
        int position = 0;
        std::string_view name;
        int values[3];
        if (!in.ReadInt(position) || !in.ReadToken(name) || !in.ReadInts(values, 3)) {
            break;
        }
        const std::optional<LayerType> layerType = LayerTypeFromNumber(values[0]);
        Layer* layer = layerType ? sink.AddLayer(*layerType, NameOf(name)) : nullptr;
        if (layer != nullptr) {
            layer->SetModality(values[1], sink.Persons());
            if (values[2] == 0 || layerType == LayerType::Segmentation) {
                layer->SetVisible(false);
            }
        }
        fileLayers.push_back(layer);
    }
    if (tooLarge != nullptr) {
        return NumberOutOfRange(prompter, text, tooLarge);
    }
    auto storeOf = [&](int position) -> SegStore* {
        if (position < 0 || std::size_t(position) >= fileLayers.size() ||
            fileLayers[std::size_t(position)] == nullptr ||
            fileLayers[std::size_t(position)]->GetType() != LayerType::Segmentation) {
            return nullptr;
        }
        return fileLayers[std::size_t(position)]->Segmentation();
    };
    auto eventsOf = [&](int position) -> EventList* {
        if (position < 0 || std::size_t(position) >= fileLayers.size() ||
            fileLayers[std::size_t(position)] == nullptr ||
            fileLayers[std::size_t(position)]->GetType() != LayerType::Gestures) {
            return nullptr;
        }
        return fileLayers[std::size_t(position)]->Events();
    };

    if (!in.SkipTo("#OBJECTLIST")) {
        return MissingSection(prompter, "#OBJECTLIST");
    }
    std::vector<SegStore*> stores(fileLayers.size());
    for (std::size_t k = 0; k < fileLayers.size(); ++k) {
        stores[k] = storeOf(int(k));
    }
    const char* const failure = ReadObjects(in, stores, imageIndex);
    if (tooLarge != nullptr) {
        return NumberOutOfRange(prompter, text, tooLarge);
    }
    if (failure != nullptr) {
        return Fail(prompter, failure);
    }
    if (!in.ReadToken(token) || token != "#ENDLIST") {
        return Fail(prompter, kObjectCorrupted);
    }

    if (!in.SkipTo("#FINGERLIST")) {
        return MissingSection(prompter, "#FINGERLIST");
    }
    ReadFingers(in, stores, imageIndex);
    if (tooLarge != nullptr) {
        return NumberOutOfRange(prompter, text, tooLarge);
    }

    if (!in.SkipTo("#EVENTLIST")) {
        return MissingSection(prompter, "#EVENTLIST");
    }
    std::vector<EventList*> eventLists(fileLayers.size());
    for (std::size_t k = 0; k < fileLayers.size(); ++k) {
        eventLists[k] = eventsOf(int(k));
    }
    ReadEvents(in, eventLists, imageIndex);
    if (tooLarge != nullptr) {
        return NumberOutOfRange(prompter, text, tooLarge);
    }
    return true;
}

bool ReadFileBytes(const std::string& path, FileBytes& bytes, std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) {
        return false;
    }
    auto tooLarge = [&] {
        ::close(fd);
        error = "the file is larger than 1 GiB";
        return false;
    };
    // Read straight into a buffer sized once from the file's length. The length only sizes
    // the first read: whatever the file holds is read to its end, in growing steps, so a file
    // that grows while it is read still comes in whole, up to the limit.
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0;
    if (sized && std::uint64_t(info.st_size) > kMaxTextFileBytes) {
        return tooLarge();
    }
    std::size_t capacity = sized ? std::size_t(info.st_size) + 1 : 65536;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t done = 0;
    for (;;) {
        if (done == capacity) {
            if (capacity > kMaxTextFileBytes) {
                return tooLarge();
            }
            const std::size_t grown = std::min(capacity * 2, kMaxTextFileBytes + 1);
            auto larger = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(larger.get(), data.get(), done);
            data = std::move(larger);
            capacity = grown;
        }
        const ssize_t got = ::read(fd, data.get() + done, capacity - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        done += std::size_t(got);
    }
    if (done > kMaxTextFileBytes) {
        return tooLarge();
    }
    ::close(fd);
    bytes.data = std::move(data);
    bytes.size = done;
    return true;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
    FileBytes bytes;
    if (!ReadFileBytes(path, bytes, error)) {
        return false;
    }
    text.assign(bytes.data.get(), bytes.size);
    return true;
}

}  // namespace tavlo
