/*
 * Reads window places, the slide-show period and the buffer budget out of the settings as usable
 * values, and writes some of them back. Stored values are parsed as text, and one that fails to
 * parse or breaks its range is replaced by its default, not clamped. The writers store what they
 * are given unchecked, so the range rules take effect at the next read.
 */
#include "control/AppSettings.h"

#include <optional>

#include "control/SlideShowCoupling.h"

namespace tavlo {

namespace {

// A missing key gives an empty text, which fails to parse and so takes the same way to `fallback`
// as a malformed value. Spaces around the number are tolerated.
int ReadInt(const QSettings& settings, const QString& key, int fallback) {
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QString WindowsKey(const QString& prefix, int number) {
    return QStringLiteral("Windows/") + prefix + QString::number(number);
}

}  // namespace

WindowPlacement ReadPlacement(const QSettings& settings, const QString& prefix,
                              const WindowPlacement& defaults) {
    WindowPlacement placement;
    placement.left = ReadInt(settings, WindowsKey(prefix, 1), defaults.left);
    placement.top = ReadInt(settings, WindowsKey(prefix, 2), defaults.top);
    placement.height = ReadInt(settings, WindowsKey(prefix, 3), defaults.height);
    placement.width = ReadInt(settings, WindowsKey(prefix, 4), defaults.width);
    // Only the sizes are checked. Left and top may be negative, and each size falls back on its
    // own, so a bad height leaves a good width alone.
    if (placement.height < 1) {
        placement.height = defaults.height;
    }
    if (placement.width < 1) {
        placement.width = defaults.width;
    }
    return placement;
}

void WritePlacement(QSettings& settings, const QString& prefix, const WindowPlacement& placement) {
    settings.setValue(WindowsKey(prefix, 1), placement.left);
    settings.setValue(WindowsKey(prefix, 2), placement.top);
    settings.setValue(WindowsKey(prefix, 3), placement.height);
    settings.setValue(WindowsKey(prefix, 4), placement.width);
}

std::uint32_t ReadSlideShowTime(const QSettings& settings) {
    bool ok = false;
    const uint value =
        settings.value(QStringLiteral("Settings/SlideShowTime")).toString().trimmed().toUInt(&ok);
    // 9999 is kept, while 10000 gives 40. "-5" does not parse as unsigned and gives 40 too.
    return ok && value <= kMaxSlideShowDelay ? value : kDefaultSlideShowTime;
}

void WriteSlideShowTime(QSettings& settings, std::uint32_t delay) {
    settings.setValue(QStringLiteral("Settings/SlideShowTime"), delay);
}

std::size_t ReadBufferBudget(const QSettings& settings) {
    auto megabytes = [](const QString& text) -> std::optional<std::uint32_t> {
        bool ok = false;
        const uint value = text.trimmed().toUInt(&ok);
        if (!ok || value < 1 || value > kMaxBufferMegabytes) {
            return std::nullopt;
        }
        return value;
    };
    // An unset variable, or one out of range such as "0", gives nullopt, so the stored setting
    // still gets its turn.
    std::optional<std::uint32_t> chosen = megabytes(qEnvironmentVariable("TAVLO_BUFFER_MB"));
    if (!chosen) {
        chosen = megabytes(settings.value(QStringLiteral("Settings/BufferMB")).toString());
    }
    // Widened before the shift, because the byte count can outgrow 32 bits: 1024 MiB becomes
    // 1073741824 bytes, but 4096 MiB is already 2^32.
    return std::size_t(chosen.value_or(kDefaultBufferMegabytes)) << 20;
}

void WriteLastOpened(QSettings& settings, const std::string& startTime) {
    settings.setValue(QStringLiteral("Settings/LastOpened"), QString::fromStdString(startTime));
}

}  // namespace tavlo
