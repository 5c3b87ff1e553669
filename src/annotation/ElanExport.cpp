#include "annotation/ElanExport.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>
#include <set>
#include <string_view>

#include "layers/GestureEvent.h"
#include "platform/AtomicFile.h"

namespace tavlo {

namespace {

// TIME_VALUE is an xsd:unsignedInt.
constexpr std::int64_t kMaxTimeValue = kMaxElanTime;
static_assert(kMaxElanTime == std::numeric_limits<std::uint32_t>::max());

// One shared language for the vocabulary: ELAN needs one for every entry, and the names of the
// gesture/action list are in no language in particular.
constexpr const char* kLanguage = "und";

constexpr const char* kGestureType = "gesture";
constexpr const char* kStrokeType = "stroke";
constexpr const char* kVocabulary = "gestures";

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at text[i] (shortest form, no surrogate, at most
// U+10FFFF) with its code point in `c`; 0 when the bytes there are not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return unsigned(static_cast<unsigned char>(text[k])); };
    const unsigned lead = byte(i);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Names are bytes as typed or as read from a file, which an older version of the program may
// have written in a Latin-1 code page. The document is UTF-8: well-formed UTF-8 is kept, any
// other byte is read as Latin-1, and characters XML cannot carry at all (most control
// characters) become U+FFFD.
std::string CleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = DecodeUtf8(text, i, c);
        if (length == 0) {
            c = static_cast<unsigned char>(text[i]);
            length = 1;
        }
        AppendUtf8(out, IsXmlChar(c) ? c : U'\uFFFD');
        i += length;
    }
    return out;
}

// Escapes clean text for an attribute value or element content. Tabs and line breaks are
// written as references because a parser turns them into blanks inside attribute values.
std::string Escape(std::string_view clean) {
    std::string out;
    out.reserve(clean.size());
    for (const char c : clean) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Xml(std::string_view text) {
    return Escape(CleanText(text));
}

// "ts12", "a3", "cveid0". Appending (rather than `"a" + std::to_string(n)`) also keeps GCC 12
// from a false -Wrestrict alarm.
std::string Numbered(std::string prefix, std::uint64_t number) {
    prefix += std::to_string(number);
    return prefix;
}

std::string Attribute(const char* name, const std::string& escapedValue) {
    return std::string(" ") + name + "=\"" + escapedValue + "\"";
}

std::string FormatFrameRate(double fps) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, fps);
    return std::string(buffer, result.ptr);
}

struct Annotation {
    std::size_t slot1 = 0;  // positions in the slot list, before sorting by time
    std::size_t slot2 = 0;
    std::string value;  // clean, not yet escaped
    int vocabularyEntry = -1;
};

struct Tier {
    std::string id;  // clean, not yet escaped
    std::string parent;
    std::string participant;
    bool stroke = false;
    std::vector<Annotation> annotations;
};

// The gesture tier id and its stroke tier id for a layer, unique among the ids taken so far.
// Equal names get " (2)", " (3)", ...; an unnamed layer is named by its layer-list position.
std::pair<std::string, std::string> TierIds(const std::string& layerName, int position,
                                            std::set<std::string>& taken) {
    const std::string clean = CleanText(layerName);
    const std::string base = clean.empty() ? Numbered("Layer ", std::uint64_t(position)) : clean;
    for (int n = 1;; ++n) {
        const std::string id = n == 1 ? base : Numbered(base + " (", std::uint64_t(n)) + ")";
        const std::string strokeId = id + " stroke";
        if (taken.count(id) == 0 && taken.count(strokeId) == 0) {
            taken.insert(id);
            taken.insert(strokeId);
            return {id, strokeId};
        }
    }
}

}  // namespace

bool IsElanFrameRate(double fps) {
    return std::isfinite(fps) && fps > 0 && fps <= kMaxElanFrameRate;
}

double ElanFrameRateForDelay(std::uint32_t playDelay) {
    return playDelay == 0 ? 25.0 : 1000.0 / double(playDelay);
}

std::int64_t ElanTime(std::uint64_t image, double fps) {
    const double ms = double(image) * 1000.0 / fps;
    // Beyond the integer range llround has no defined result; such a time is simply too late.
    if (!(ms < 9.0e18)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return std::llround(ms);
}

bool ElanTimesFit(std::uint64_t imageCount, double fps) {
    return IsElanFrameRate(fps) && ElanTime(imageCount, fps) <= kMaxTimeValue;
}

std::string ElanDateTime(const QDateTime& when) {
    // Local times are written without their offset; a fixed offset makes it part of the text.
    const QDateTime fixed =
        when.timeSpec() == Qt::LocalTime ? when.toOffsetFromUtc(when.offsetFromUtc()) : when;
    return fixed.toString(Qt::ISODate).toStdString();
}

bool FormatElanFile(const ElanInput& input, std::string& eaf, std::string& error) {
    const bool ownTimes = !input.frameTimes.empty();
    if (ownTimes && input.frameTimes.size() != std::size_t(input.imageCount) + 1) {
        error = "The frame times do not match the images.";
        return false;
    }
    if (!ownTimes && !IsElanFrameRate(input.fps)) {
        error = "The frame rate must be above 0 and at most 1000 images per second.";
        return false;
    }
    const NameList empty;
    const NameList& persons = input.persons != nullptr ? *input.persons : empty;
    const NameList& gestures = input.gestures != nullptr ? *input.gestures : empty;
    // An empty vocabulary would leave nothing to choose in the gesture tiers; without one the
    // tiers take any value.
    const bool withVocabulary = gestures.Count() > 0;

    // Tiers: a gesture tier and its stroke tier for each gesture layer, in layer order.
    std::vector<Tier> tiers;
    std::vector<int> tierOfLayer(input.layers.size(), -1);
    std::vector<const EventList*> eventLists(input.layers.size(), nullptr);
    std::set<std::string> taken;
    for (std::size_t i = 0; i < input.layers.size(); ++i) {
        const Layer* layer = input.layers[i];
        if (layer == nullptr || layer->GetType() != LayerType::Gestures || layer->Events() == nullptr) {
            continue;
        }
        eventLists[i] = layer->Events();
        tierOfLayer[i] = int(tiers.size());
        const auto [gestureId, strokeId] = TierIds(layer->GetName(), int(i), taken);
        const std::string participant = CleanText(persons.EntryName(layer->GetModality()));
        tiers.push_back(Tier{gestureId, "", participant, false, {}});
        tiers.push_back(Tier{strokeId, gestureId, participant, true, {}});
    }

    // Annotations, each with two time slots of its own. Slots are kept apart even where times
    // agree, so that moving one annotation's boundary in ELAN never drags another's along.
    std::vector<std::int64_t> slotTimes;
    const auto addAnnotation = [&](Tier& tier, std::uint64_t first, std::uint64_t last,
                                   std::string value, int entry) {
        if (ownTimes) {
            // Frames may share a time; an annotation still keeps a length.
            const std::int64_t begin = input.frameTimes[std::size_t(first)];
            slotTimes.push_back(begin);
            slotTimes.push_back(std::max(input.frameTimes[std::size_t(last) + 1], begin + 1));
        } else {
            slotTimes.push_back(ElanTime(first, input.fps));
            slotTimes.push_back(ElanTime(last + 1, input.fps));
        }
        tier.annotations.push_back(
            Annotation{slotTimes.size() - 2, slotTimes.size() - 1, std::move(value), entry});
    };
    EnumerateEvents(input.imageCount, eventLists, [&](const GestureEvent& e, int layer, int) {
        // Events read from a file are taken as they are: keep the gesture inside
        // the image list and the stroke inside the gesture, so the gesture keeps
        // a length and the stroke stays included in it.
        const std::uint32_t lastImage = std::uint32_t(input.imageCount - 1);
        const std::uint32_t gs = e.gesture.start;
        const std::uint32_t ge = std::clamp(e.gesture.end, gs, lastImage);
        const std::uint32_t ss = std::clamp(e.stroke.start, gs, ge);
        const std::uint32_t se = std::clamp(e.stroke.end, ss, ge);
        Tier* pair = &tiers[std::size_t(tierOfLayer[std::size_t(layer)])];
        const bool known = e.gestureIndex >= 0 && e.gestureIndex < gestures.Count();
        addAnnotation(pair[0], gs, ge, CleanText(gestures.EntryName(e.gestureIndex)),
                      known ? e.gestureIndex : -1);
        addAnnotation(pair[1], ss, se, "stroke", -1);
        return true;
    });
    if (!slotTimes.empty() &&
        *std::max_element(slotTimes.begin(), slotTimes.end()) > kMaxTimeValue) {
        error = (ownTimes ? std::string("The video's events reach")
                          : "At " + FormatFrameRate(input.fps) +
                                " images per second the events reach") +
                " beyond the longest time ELAN can hold (4294967295 ms).";
        return false;
    }

    // Slot ids count up the time order, which lists the slots by time.
    std::vector<std::size_t> byTime(slotTimes.size());
    std::iota(byTime.begin(), byTime.end(), std::size_t(0));
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](std::size_t a, std::size_t b) { return slotTimes[a] < slotTimes[b]; });
    std::vector<std::size_t> slotNumber(slotTimes.size());
    for (std::size_t rank = 0; rank < byTime.size(); ++rank) {
        slotNumber[byTime[rank]] = rank + 1;
    }
    const auto slotId = [&](std::size_t slot) { return Numbered("ts", slotNumber[slot]); };

    std::size_t annotationCount = 0;
    for (const Tier& tier : tiers) {
        annotationCount += tier.annotations.size();
    }

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<ANNOTATION_DOCUMENT" + Attribute("AUTHOR", Xml(input.author)) +
           Attribute("DATE", Xml(input.date)) + Attribute("FORMAT", "3.0") +
           Attribute("VERSION", "3.0") +
           Attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance") +
           Attribute("xsi:noNamespaceSchemaLocation", "http://www.mpi.nl/tools/elan/EAFv3.0.xsd") +
           ">\n";

    out += "    <HEADER" + Attribute("MEDIA_FILE", "") + Attribute("TIME_UNITS", "milliseconds") +
           ">\n";
    if (!input.mediaUrl.empty()) {
        out += "        <MEDIA_DESCRIPTOR" + Attribute("MEDIA_URL", Xml(input.mediaUrl)) +
               Attribute("MIME_TYPE", Xml(input.mimeType)) +
               Attribute("RELATIVE_MEDIA_URL", Xml(input.relativeMediaUrl)) + "/>\n";
    }
    const auto property = [&](const char* name, const std::string& escapedValue) {
        out += "        <PROPERTY" + Attribute("NAME", name) + ">" + escapedValue + "</PROPERTY>\n";
    };
    property("frameRate", FormatFrameRate(input.fps));
    property("sequenceDirectory", Xml(input.sequenceDir));
    property("imageType", Xml(input.imageType));
    // ELAN numbers the annotations it adds from this one on.
    property("lastUsedAnnotationId", std::to_string(annotationCount));
    out += "    </HEADER>\n";

    if (slotTimes.empty()) {
        out += "    <TIME_ORDER/>\n";
    } else {
        out += "    <TIME_ORDER>\n";
        for (const std::size_t slot : byTime) {
            out += "        <TIME_SLOT" + Attribute("TIME_SLOT_ID", slotId(slot)) +
                   Attribute("TIME_VALUE", std::to_string(slotTimes[slot])) + "/>\n";
        }
        out += "    </TIME_ORDER>\n";
    }

    std::size_t annotationNumber = 0;
    for (const Tier& tier : tiers) {
        out += "    <TIER" +
               Attribute("LINGUISTIC_TYPE_REF", tier.stroke ? kStrokeType : kGestureType);
        if (tier.stroke) {
            out += Attribute("PARENT_REF", Escape(tier.parent));
        }
        out += Attribute("PARTICIPANT", Escape(tier.participant)) +
               Attribute("TIER_ID", Escape(tier.id));
        if (tier.annotations.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        for (const Annotation& a : tier.annotations) {
            out += "        <ANNOTATION>\n";
            out += "            <ALIGNABLE_ANNOTATION" +
                   Attribute("ANNOTATION_ID", Numbered("a", ++annotationNumber));
            if (withVocabulary && a.vocabularyEntry >= 0) {
                out += Attribute("CVE_REF", Numbered("cveid", std::uint64_t(a.vocabularyEntry)));
            }
            out += Attribute("TIME_SLOT_REF1", slotId(a.slot1)) +
                   Attribute("TIME_SLOT_REF2", slotId(a.slot2)) + ">\n";
            out += "                <ANNOTATION_VALUE>" + Escape(a.value) + "</ANNOTATION_VALUE>\n";
            out += "            </ALIGNABLE_ANNOTATION>\n";
            out += "        </ANNOTATION>\n";
        }
        out += "    </TIER>\n";
    }

    out += "    <LINGUISTIC_TYPE";
    if (withVocabulary) {
        out += Attribute("CONTROLLED_VOCABULARY_REF", kVocabulary);
    }
    out += Attribute("GRAPHIC_REFERENCES", "false") +
           Attribute("LINGUISTIC_TYPE_ID", kGestureType) + Attribute("TIME_ALIGNABLE", "true") +
           "/>\n";
    out += "    <LINGUISTIC_TYPE" + Attribute("CONSTRAINTS", "Included_In") +
           Attribute("GRAPHIC_REFERENCES", "false") + Attribute("LINGUISTIC_TYPE_ID", kStrokeType) +
           Attribute("TIME_ALIGNABLE", "true") + "/>\n";
    if (withVocabulary) {
        out += "    <LANGUAGE" + Attribute("LANG_ID", kLanguage) +
               Attribute("LANG_LABEL", "undetermined (und)") + "/>\n";
    }
    out += "    <CONSTRAINT" +
           Attribute("DESCRIPTION",
                     "Time alignable annotations within the parent annotation's time interval, "
                     "gaps are allowed") +
           Attribute("STEREOTYPE", "Included_In") + "/>\n";
    if (withVocabulary) {
        out += "    <CONTROLLED_VOCABULARY" + Attribute("CV_ID", kVocabulary) + ">\n";
        out += "        <DESCRIPTION" + Attribute("LANG_REF", kLanguage) +
               ">Gesture/action list</DESCRIPTION>\n";
        for (int i = 0; i < gestures.Count(); ++i) {
            out += "        <CV_ENTRY_ML" +
                   Attribute("CVE_ID", Numbered("cveid", std::uint64_t(i))) + ">\n";
            out += "            <CVE_VALUE" + Attribute("LANG_REF", kLanguage) + ">" +
                   Xml(gestures.EntryName(i)) + "</CVE_VALUE>\n";
            out += "        </CV_ENTRY_ML>\n";
        }
        out += "    </CONTROLLED_VOCABULARY>\n";
    }
    out += "</ANNOTATION_DOCUMENT>\n";

    eaf = std::move(out);
    return true;
}

void SetElanMedia(ElanInput& input, const Sequence& sequence, const std::string& eafPath) {
    const FrameSource& source = sequence.Source();
    const int count = sequence.ImageCount();
    const std::string media = source.MediaPath();
    if (count == 0 || media.empty() || source.FrameTimeMs(0) < 0) {
        return;
    }
    input.frameTimes.clear();
    for (int i = 0; i < count; ++i) {
        input.frameTimes.push_back(source.FrameTimeMs(i));
    }
    // The last frame lasts one period of the video's rate (or as long as the one before it).
    const double rate = source.FrameRate();
    std::int64_t last = rate > 0 && std::isfinite(rate) ? std::llround(1000.0 / rate) : 0;
    if (last <= 0) {
        last = count > 1 ? input.frameTimes[std::size_t(count) - 1] -
                               input.frameTimes[std::size_t(count) - 2]
                         : 40;
    }
    input.frameTimes.push_back(input.frameTimes.back() + std::max<std::int64_t>(last, 1));
    input.fps = rate;

    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path video = fs::absolute(media, ignored);
    const fs::path eafFolder = fs::absolute(eafPath, ignored).parent_path();
    input.mediaUrl = QUrl::fromLocalFile(QString::fromStdString(video.string()))
                         .toString(QUrl::FullyEncoded)
                         .toStdString();
    std::string relative = video.lexically_relative(eafFolder).generic_string();
    if (relative.empty()) {
        relative = video.generic_string();
    } else if (relative.rfind("../", 0) != 0) {
        relative = "./" + relative;
    }
    input.relativeMediaUrl = QUrl::toPercentEncoding(QString::fromStdString(relative), "/").toStdString();
    std::string extension = video.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    input.mimeType = extension == ".mov"    ? "video/quicktime"
                     : extension == ".mkv"  ? "video/x-matroska"
                     : extension == ".webm" ? "video/webm"
                     : extension == ".avi"  ? "video/x-msvideo"
                                            : "video/mp4";
}

bool WriteElanFile(const std::string& path, const ElanInput& input, std::string& error,
                   const WriteOptions& options) {
    std::string eaf;
    return FormatElanFile(input, eaf, error) && WriteFileAtomically(path, eaf, error, options);
}

}  // namespace tavlo
