#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotation/Layer.h"
#include "lists/NameList.h"
#include "platform/AtomicFile.h"
#include "sequence/Sequence.h"

class QDateTime;

namespace tavlo {

// What the ELAN export reads of the document.
struct ElanInput {
    double fps = 25;          // images per second; see IsElanFrameRate
    std::string author;       // AUTHOR of the document; may be empty, as ELAN itself leaves it
    std::string date;         // DATE, an xsd:dateTime such as ElanDateTime gives
    std::string sequenceDir;  // recorded as a header property, with the frame rate and type
    std::string imageType;
    const NameList* persons = nullptr;
    const NameList* gestures = nullptr;
    std::vector<const Layer*> layers;  // every layer, in layer-list order
    int imageCount = 0;                // number of images in the sequence
    // The frames' own times, for a sequence that has them (a video): image i begins at
    // frameTimes[i] ms and the last ends at frameTimes[imageCount]. When set, the times come
    // from here and `fps` only names the video's rate in the header.
    std::vector<std::int64_t> frameTimes;
    // The video the events were made on, linked in the header (MEDIA_DESCRIPTOR) so that ELAN
    // opens it with them; no link when `mediaUrl` is empty.
    std::string mediaUrl;          // "file:///..." of the video's absolute path
    std::string relativeMediaUrl;  // the same from the ELAN file's folder ("./clip.mp4")
    std::string mimeType;
};

// Takes the frame times, frame rate and media link of `sequence` when its source has its own
// clock (a video) for an ELAN file written to `eafPath`; leaves `input` alone otherwise.
void SetElanMedia(ElanInput& input, const Sequence& sequence, const std::string& eafPath);

// ELAN counts time in whole milliseconds. Above 1000 images per second two images would share a
// millisecond, an event could lose its length and times could not be turned back into images.
constexpr double kMaxElanFrameRate = 1000;
// The longest time an ELAN document holds, in milliseconds.
constexpr std::int64_t kMaxElanTime = 4294967295;
// Finite, above 0 and at most kMaxElanFrameRate.
bool IsElanFrameRate(double fps);

// The frame rate the export proposes for a slide-show period of `playDelay` milliseconds: the
// rate the sequence is played at, 1000 / playDelay. A period of 0 (play as fast as the images
// come) names no rate, so the usual video rate of 25 stands in for it.
double ElanFrameRateForDelay(std::uint32_t playDelay);

// Milliseconds at which image `image` begins: round(image * 1000 / fps), halves rounded up.
// Computed from the index every time, so rounding never accumulates over a long sequence.
std::int64_t ElanTime(std::uint64_t image, double fps);

// Whether every time of a sequence of `imageCount` images, up to the end of its last image, can
// be written at `fps` images per second: IsElanFrameRate and ElanTime(imageCount) at most
// kMaxElanTime.
bool ElanTimesFit(std::uint64_t imageCount, double fps);

// `when` as an xsd:dateTime with its offset from UTC and without fractions of a second:
// "2024-03-05T14:07:09+01:00" ("Z" or "+00:00" for UTC, both of which the type allows).
std::string ElanDateTime(const QDateTime& when);

// The gesture/action events as an ELAN 3.0 document: per gesture layer, in layer order, a tier
// of gestures valued with their gesture/action name and a dependent tier of strokes included in
// them. An inclusive image range s..e spans ElanTime(s) to ElanTime(e + 1). Events are taken in
// the document's event order; those whose gesture start lies outside the image list are left
// out, and ranges are brought inside the image list and strokes inside their gestures, which
// ELAN requires of an included annotation. Fails with a reason in `error` for a frame rate
// IsElanFrameRate rejects or a time beyond what the format can hold.
bool FormatElanFile(const ElanInput& input, std::string& eaf, std::string& error);

// Formats and writes the document through a temporary file, so that a failure leaves whatever
// was at `path` untouched.
bool WriteElanFile(const std::string& path, const ElanInput& input, std::string& error,
                   const WriteOptions& options = {});

}  // namespace tavlo
