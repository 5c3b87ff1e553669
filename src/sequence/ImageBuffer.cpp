#include "sequence/ImageBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "sequence/Thumbnail.h"

namespace tavlo {

namespace {

std::size_t PictureBytes(const DecodedImagePtr& picture) {
    return picture ? picture->Pixels().memory.size() : 0;
}

// Pictures from this size on are worth recycling: the pixel memory pool keeps blocks of them,
// while smaller ones come from the C library, which reuses its memory by itself.
constexpr std::size_t kRecycledPictureBytes = std::size_t{64} << 10;

}  // namespace

void ManualResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

void ManualResetEvent::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

void SharedBufferLock::lock() {
    if (mutex_.try_lock()) {
        return;
    }
    waiting_.fetch_add(1);
    mutex_.lock();
    waiting_.fetch_sub(1);
    { std::lock_guard handoff(handoffMutex_); }
    handoff_.notify_all();
}

void SharedBufferLock::LetWaitersIn() {
    if (waiting_.load() == 0) {
        return;
    }
    std::unique_lock handoff(handoffMutex_);
    handoff_.wait_for(handoff, std::chrono::milliseconds(5),
                      [this] { return waiting_.load() == 0; });
}

ImageBuffer::ImageBuffer(LoaderClient& client) : client_(client) {}

void ImageBuffer::WakeLoader() {
    {
        std::lock_guard lock(wakeMutex_);
        wakeRequested_ = true;
    }
    wake_.notify_all();
}

void ImageBuffer::RestLoader() {
    std::unique_lock lock(wakeMutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return wakeRequested_; });
    wakeRequested_ = false;
}

ImageBuffer::~ImageBuffer() {
    Stop();
    std::lock_guard lock(bufferLock_);
    EmptyLocked();
}

bool ImageBuffer::Start() {
    if (running_.load()) {
        return true;
    }
    stopRequested_ = false;
    loaderDone_.Reset();
    try {
        running_ = true;
        thread_ = std::thread(&ImageBuffer::LoaderThread, this);
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

void ImageBuffer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    stopRequested_ = true;
    WakeLoader();
    loaderDone_.Wait();
    loaderDone_.Reset();
    thread_.join();
    running_ = false;
}

void ImageBuffer::LoaderThread() {
    int lastSeen = -1;
    bool decodedSomething = false;
    while (!stopRequested_.load()) {
        // While there is work the next cycle follows at once: a pause after every decode
        // would hold playback to a fraction of the decoder's speed. The lock is released
        // between cycles all the same, and the thread rests only when it has nothing to do.
        if (!LoaderCycle(lastSeen, decodedSomething)) {
            RestLoader();
        } else {
            bufferLock_.LetWaitersIn();
        }
    }
    // The buffer lock is taken here although nobody should be drawing any more: a painter
    // that still runs must not see its picture vanish mid-draw.
    {
        std::lock_guard lock(bufferLock_);
        EmptyLocked();
    }
    loaderDone_.Set();
}

bool ImageBuffer::LoaderCycle(int& lastSeen, bool& decodedSomething) {
    bool worked = false;
    bool skipRequest = false;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(bufferLock_);
            if (!client_.SequenceLoaded()) {
                break;
            }
            const int count = client_.ImageCount();
            const int current = client_.CurrentIndex();
            if (current != lastSeen) {
                // The user moved: serve the new current image before anything else. The window
                // around it has work for the next cycles, which follow at once.
                lastSeen = current;
                resting_ = false;
                worked = true;
                if (IsBuffered(current) || current < 0 || current >= count) {
                    client_.RepaintVisibleLayers();
                    Evict(lastSeen, WantedOrder(lastSeen, count));
                    break;
                }
                job = Job{current, Job::Current};
            } else {
                if (!skipRequest) {
                    decodedSomething = false;
                }
                job = NextJob(lastSeen, count, skipRequest);
                if (job.kind == Job::None) {
                    Evict(lastSeen, WantedOrder(lastSeen, count));
                    break;
                }
                worked = true;
            }
            job.generation = generation_.load();
            RecycleUnwanted(lastSeen, WantedOrder(lastSeen, client_.ImageCount()));
        }

        // The file is decoded outside the buffer lock, so that painters and steps are not held
        // up by it; the load lock keeps Empty from changing the sequence under the decoder.
        DecodedImagePtr image;
        {
            std::lock_guard load(loadLock_);
            if (generation_.load() != job.generation) {
                break;  // emptied meanwhile: the image list may be changing
            }
            image = client_.DecodeImage(job.index);
        }

        std::lock_guard lock(bufferLock_);
        if (generation_.load() != job.generation) {
            break;
        }
        if (image) {
            lastPictureBytes_ = PictureBytes(image);
        }
        const int count = client_.ImageCount();
        if (job.kind == Job::Current) {
            if (image) {
                Append(job.index, std::move(image));
            }
            client_.RepaintVisibleLayers();
        } else if (job.kind == Job::Request && !image) {
            // A request that cannot be decoded is not stored: the search goes on.
            skipRequest = true;
            continue;
        } else if (resting_ && job.kind != Job::Request) {
            // Purged meanwhile: what was freed stays free.
        } else {
            if (job.kind == Job::ThumbnailOnly) {
                StoreThumbnail(job.index, image);
            } else {
                // A neighbour is stored even when undecodable, so that a broken file is not
                // retried again and again.
                Append(job.index, std::move(image));
            }
            decodedSomething = true;
        }
        Evict(lastSeen, WantedOrder(lastSeen, count));
        break;
    }
    if (decodedSomething) {
        client_.RepaintVisibleLayers();
    }
    return worked;
}

ImageBuffer::Job ImageBuffer::NextJob(int lastSeen, int count, bool skipRequest) const {
    auto qualifies = [&](long long index) {
        return index >= 0 && index < count && !IsBuffered(int(index));
    };
    if (!skipRequest && requestedIndex_ != -1 && qualifies(requestedIndex_)) {
        return Job{requestedIndex_, Job::Request};
    }
    if (resting_) {
        return Job{};
    }
    const std::vector<int> wanted = WantedOrder(lastSeen, count);
    for (std::size_t rank = 0; rank < wanted.size(); ++rank) {
        const int index = wanted[rank];
        if (!qualifies(index)) {
            continue;
        }
        if ((index >= lastSeen - 1 && index <= lastSeen + 1) ||
            Fits(wanted, rank, lastPictureBytes_)) {
            return Job{index, Job::Neighbour};
        }
        if (FindThumbnailLocked(index) == nullptr) {
            // Beyond the budget: decoded for the timeline's thumbnail only.
            return Job{index, Job::ThumbnailOnly};
        }
    }
    return Job{};
}

std::vector<int> ImageBuffer::WantedOrder(int lastSeen, int count) const {
    std::vector<int> wanted;
    auto add = [&](long long index) {
        if (index >= 0 && index < count &&
            std::find(wanted.begin(), wanted.end(), int(index)) == wanted.end()) {
            wanted.push_back(int(index));
        }
    };
    add(static_cast<long long>(lastSeen) - 1);
    add(lastSeen);
    add(static_cast<long long>(lastSeen) + 1);
    const long long step = loadStep.load();
    const long long reach = loadWindow.load() / 2;
    for (long long k = 1; k <= reach; ++k) {
        add(lastSeen + step * k);
    }
    for (long long k = 1; k <= reach; ++k) {
        add(lastSeen - step * k);
    }
    return wanted;
}

bool ImageBuffer::Fits(const std::vector<int>& wanted, std::size_t rank, std::size_t bytes) const {
    // Everything else may be evicted to make room; what is wanted more may not. Room for one
    // more picture is kept as Evict keeps it, or the picture would be evicted again at once.
    std::size_t kept = thumbnailBytes_ + 2 * bytes;
    for (const Entry& entry : entries_) {
        const auto at = std::find(wanted.begin(), wanted.end(), entry.index);
        if (at != wanted.end() && std::size_t(at - wanted.begin()) < rank) {
            kept += PictureBytes(entry.image);
        }
    }
    return kept <= ByteBudget();
}

DecodedImagePtr ImageBuffer::Decode(int index) {
    // Only without a loader thread, on the caller's thread.
    std::lock_guard lock(loadLock_);
    DecodedImagePtr image = client_.DecodeImage(index);
    if (image) {
        lastPictureBytes_ = PictureBytes(image);
    }
    return image;
}

void ImageBuffer::Append(int index, DecodedImagePtr image) {
    StoreThumbnail(index, image);
    entryBytes_ += PictureBytes(image);
    entries_.push_back(Entry{index, std::move(image)});
    size_.store(int(entries_.size()), std::memory_order_relaxed);
    {
        std::lock_guard lock(arrivalMutex_);
        ++arrivals_;
    }
    arrival_.notify_all();
}

void ImageBuffer::StoreThumbnail(int index, const DecodedImagePtr& image) {
    if (FindThumbnailLocked(index) != nullptr) {
        return;
    }
    // Made here, on the loader thread, so that painting a strip of thumbnails never scales
    // full-size pictures on the GUI thread.
    DecodedImagePtr thumbnail = MakeThumbnail(image);
    thumbnailBytes_ += PictureBytes(thumbnail);
    thumbnails_.push_back(Thumbnail{index, std::move(thumbnail)});
}

void ImageBuffer::RecycleUnwanted(int lastSeen, const std::vector<int>& wanted) {
    if (lastPictureBytes_ < kRecycledPictureBytes) {
        return;
    }
    const auto unwanted = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return PictureBytes(e.image) == lastPictureBytes_ &&
               (e.index < lastSeen - 1 || e.index > lastSeen + 1) &&
               e.index != requestedIndex_ &&
               std::find(wanted.begin(), wanted.end(), e.index) == wanted.end();
    });
    if (unwanted == entries_.end()) {
        return;
    }
    entryBytes_ -= PictureBytes(unwanted->image);
    // Room in the pool first, so that the released memory waits there for the decode.
    const std::size_t held = entryBytes_ + thumbnailBytes_;
    const std::size_t budget = ByteBudget();
    SetIdlePixelMemoryLimit(held < budget ? budget - held : 0);
    entries_.erase(unwanted);
    size_.store(int(entries_.size()), std::memory_order_relaxed);
}

void ImageBuffer::Evict(int lastSeen, const std::vector<int>& wanted) {
    const std::size_t budget = ByteBudget();
    auto rankOf = [&](int index) {
        const auto at = std::find(wanted.begin(), wanted.end(), index);
        return at == wanted.end() ? wanted.size() : std::size_t(at - wanted.begin());
    };
    auto keptAlways = [&](int index) {
        return (index >= lastSeen - 1 && index <= lastSeen + 1) || index == requestedIndex_;
    };
    // Room for one more picture stays free, so that the next decode keeps to the budget too.
    auto over = [&] {
        return entries_.size() > std::size_t(kCapacity) ||
               entryBytes_ + thumbnailBytes_ + lastPictureBytes_ > budget;
    };
    // Pictures nobody wants any more go first, oldest first; then, while the bytes are still
    // over, thumbnails outside the window; last the window's least wanted pictures.
    while (over()) {
        const auto unwanted = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return !keptAlways(e.index) && rankOf(e.index) == wanted.size();
        });
        if (unwanted == entries_.end()) {
            break;
        }
        entryBytes_ -= PictureBytes(unwanted->image);
        entries_.erase(unwanted);
    }
    for (std::size_t k = 0; k < thumbnails_.size() &&
                            (thumbnails_.size() > std::size_t(kThumbnailCapacity) || over());) {
        if (keptAlways(thumbnails_[k].index) || rankOf(thumbnails_[k].index) < wanted.size()) {
            ++k;
            continue;
        }
        thumbnailBytes_ -= PictureBytes(thumbnails_[k].image);
        thumbnails_.erase(thumbnails_.begin() + std::ptrdiff_t(k));
    }
    while (over()) {
        auto victim = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!keptAlways(it->index) &&
                (victim == entries_.end() || rankOf(it->index) > rankOf(victim->index))) {
                victim = it;
            }
        }
        if (victim == entries_.end()) {
            break;
        }
        entryBytes_ -= PictureBytes(victim->image);
        entries_.erase(victim);
    }
    size_.store(int(entries_.size()), std::memory_order_relaxed);
    // What the pictures leave of the budget may stay idle for the next decode to reuse.
    const std::size_t held = entryBytes_ + thumbnailBytes_;
    SetIdlePixelMemoryLimit(held < budget ? budget - held : 0);
}

DecodedImagePtr ImageBuffer::WaitForImage(int index) {
    std::lock_guard request(requestLock_);
    if (!client_.SequenceLoaded() || index < 0 || index >= client_.ImageCount()) {
        // Nothing the loader would ever decode: waiting would never end.
        return nullptr;
    }
    // The caller has usually just moved: the window around the new image has work for the
    // loader, which should not sleep through its rest first.
    WakeLoader();
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(bufferLock_);
            if (const Entry* entry = FindLocked(index)) {
                requestedIndex_ = -1;
                return entry->image;
            }
            if (!running_.load()) {
                // No loader thread (it could not start, or it has been stopped): decode here
                // rather than wait for a picture that would never come.
                Append(index, Decode(index));
                Evict(index, WantedOrder(index, client_.ImageCount()));
                return FindLocked(index) ? FindLocked(index)->image : nullptr;
            }
            if (requestedIndex_ == -1) {
                requestedIndex_ = index;
            }
            std::lock_guard arrivalLock(arrivalMutex_);
            seen = arrivals_;
        }
        WakeLoader();
        // Poll every 5 ms as before, but look again at once when the loader adds an entry:
        // during playback every millisecond spent asleep here is a frame shown later.
        std::unique_lock arrivalLock(arrivalMutex_);
        arrival_.wait_for(arrivalLock, std::chrono::milliseconds(5),
                          [&] { return arrivals_ != seen; });
    }
}

// The look-ups take the buffer lock only. The request lock would add nothing (only the GUI
// thread takes it) and would be taken in the opposite order by a painter that holds the buffer
// lock while it looks pictures up, which lock checkers rightly report.
DecodedImagePtr ImageBuffer::FindBufferedImage(int index) {
    std::lock_guard lock(bufferLock_);
    const Entry* entry = FindLocked(index);
    return entry ? entry->image : nullptr;
}

DecodedImagePtr ImageBuffer::FindBufferedThumbnail(int index) {
    std::lock_guard lock(bufferLock_);
    const Thumbnail* thumbnail = FindThumbnailLocked(index);
    return thumbnail ? thumbnail->image : nullptr;
}

bool ImageBuffer::IsBuffered(int index) const {
    return FindLocked(index) != nullptr;
}

const ImageBuffer::Entry* ImageBuffer::FindLocked(int index) const {
    for (const Entry& entry : entries_) {
        if (entry.index == index) {
            return &entry;
        }
    }
    return nullptr;
}

const ImageBuffer::Thumbnail* ImageBuffer::FindThumbnailLocked(int index) const {
    for (const Thumbnail& thumbnail : thumbnails_) {
        if (thumbnail.index == index) {
            return &thumbnail;
        }
    }
    return nullptr;
}

void ImageBuffer::Empty() {
    // A decode in progress finishes first: the caller is about to change the image list.
    std::lock_guard load(loadLock_);
    std::lock_guard lock(bufferLock_);
    EmptyLocked();
}

void ImageBuffer::EmptyLocked() {
    // Front to back, as pictures were made: the oldest is released first.
    while (!entries_.empty()) {
        entries_.erase(entries_.begin());
    }
    thumbnails_.clear();
    generation_.fetch_add(1);
    entryBytes_ = 0;
    thumbnailBytes_ = 0;
    lastPictureBytes_ = 0;
    resting_ = false;
    size_.store(0, std::memory_order_relaxed);
    SetIdlePixelMemoryLimit(0);
}

void ImageBuffer::Purge() {
    std::lock_guard lock(bufferLock_);
    const int current = client_.CurrentIndex();
    std::erase_if(entries_, [&](const Entry& entry) { return entry.index != current; });
    std::erase_if(thumbnails_, [&](const Thumbnail& t) { return t.index != current; });
    entryBytes_ = 0;
    for (const Entry& entry : entries_) {
        entryBytes_ += PictureBytes(entry.image);
    }
    thumbnailBytes_ = 0;
    for (const Thumbnail& thumbnail : thumbnails_) {
        thumbnailBytes_ += PictureBytes(thumbnail.image);
    }
    size_.store(int(entries_.size()), std::memory_order_relaxed);
    resting_ = true;
    SetIdlePixelMemoryLimit(0);
}

std::size_t ImageBuffer::BufferedBytes() {
    std::lock_guard lock(bufferLock_);
    return entryBytes_ + thumbnailBytes_;
}

std::vector<int> ImageBuffer::BufferedIndices() {
    std::lock_guard lock(bufferLock_);
    std::vector<int> indices;
    indices.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        indices.push_back(entry.index);
    }
    return indices;
}

}  // namespace tavlo
