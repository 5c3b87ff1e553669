#include "sequence/ImageBuffer.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "sequence/Thumbnail.h"

namespace tavlo {

namespace {

void PauseMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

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

ImageBuffer::ImageBuffer(LoaderClient& client) : client_(client) {}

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
    loaderDone_.Wait();
    loaderDone_.Reset();
    thread_.join();
    running_ = false;
}

void ImageBuffer::LoaderThread() {
    int lastSeen = -1;
    bool decodedSomething = false;
    while (!stopRequested_.load()) {
        LoaderCycle(lastSeen, decodedSomething);
        PauseMilliseconds(1);
    }
    // The buffer lock is taken here although nobody should be drawing any more: a painter
    // that still runs must not see its picture vanish mid-draw.
    {
        std::lock_guard lock(bufferLock_);
        EmptyLocked();
    }
    loaderDone_.Set();
}

void ImageBuffer::LoaderCycle(int& lastSeen, bool& decodedSomething) {
    std::lock_guard lock(bufferLock_);
    if (client_.SequenceLoaded()) {
        const int count = client_.ImageCount();
        const int current = client_.CurrentIndex();
        if (current != lastSeen) {
            // The user moved: serve the new current image before anything else.
            lastSeen = current;
            if (!IsBuffered(current) && current >= 0 && current < count) {
                if (DecodedImagePtr image = Decode(current)) {
                    Append(current, std::move(image));
                }
            }
            client_.RepaintVisibleLayers();
        } else {
            decodedSomething = false;
            auto qualifies = [&](long long index) {
                return index >= 0 && index < count && !IsBuffered(int(index));
            };
            bool done = false;
            if (requestedIndex_ != -1 && qualifies(requestedIndex_)) {
                // A request that cannot be decoded is not stored: the search goes on below.
                if (DecodedImagePtr image = Decode(requestedIndex_)) {
                    Append(requestedIndex_, std::move(image));
                    decodedSomething = true;
                    done = true;
                }
            }
            auto tryNeighbour = [&](long long index) {
                if (done || !qualifies(index)) {
                    return;
                }
                // Stored even when undecodable, so that a broken file is not retried forever.
                Append(int(index), Decode(int(index)));
                decodedSomething = true;
                done = true;
            };
            tryNeighbour(static_cast<long long>(lastSeen) - 1);
            tryNeighbour(lastSeen);
            tryNeighbour(static_cast<long long>(lastSeen) + 1);
            const long long step = loadStep.load();
            const long long reach = loadWindow.load() / 2;
            for (long long k = 1; k <= reach && !done; ++k) {
                tryNeighbour(lastSeen + step * k);
            }
            for (long long k = 1; k <= reach && !done; ++k) {
                tryNeighbour(lastSeen - step * k);
            }
        }
        Evict(lastSeen, true);
    }
    if (decodedSomething) {
        client_.RepaintVisibleLayers();
    }
}

DecodedImagePtr ImageBuffer::Decode(int index) {
    std::lock_guard lock(loadLock_);
    return client_.DecodeImage(index);
}

void ImageBuffer::Append(int index, DecodedImagePtr image) {
    // Made here, on the loader thread, so that painting a strip of thumbnails never scales
    // full-size pictures on the GUI thread.
    DecodedImagePtr thumbnail = MakeThumbnail(image);
    entries_.push_back(Entry{index, std::move(image), std::move(thumbnail)});
    size_.store(int(entries_.size()), std::memory_order_relaxed);
    {
        std::lock_guard lock(arrivalMutex_);
        ++arrivals_;
    }
    arrival_.notify_all();
}

void ImageBuffer::Evict(int lastSeen, bool pause) {
    std::size_t k = 0;
    while (entries_.size() > std::size_t(kCapacity) && k < entries_.size()) {
        const long long distance = static_cast<long long>(entries_[k].index) - lastSeen;
        if (distance >= -1 && distance <= 1) {
            ++k;
        } else {
            entries_.erase(entries_.begin() + std::ptrdiff_t(k));
        }
        if (pause) {
            PauseMilliseconds(1);
        }
    }
    size_.store(int(entries_.size()), std::memory_order_relaxed);
}

DecodedImagePtr ImageBuffer::WaitForImage(int index) {
    std::lock_guard request(requestLock_);
    if (!client_.SequenceLoaded() || index < 0 || index >= client_.ImageCount()) {
        // Nothing the loader would ever decode: waiting would never end.
        return nullptr;
    }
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
                Evict(index, false);
                return FindLocked(index) ? FindLocked(index)->image : nullptr;
            }
            if (requestedIndex_ == -1) {
                requestedIndex_ = index;
            }
            std::lock_guard arrivalLock(arrivalMutex_);
            seen = arrivals_;
        }
        // Poll every 5 ms as before, but look again at once when the loader adds an entry:
        // during playback every millisecond spent asleep here is a frame shown later.
        std::unique_lock arrivalLock(arrivalMutex_);
        arrival_.wait_for(arrivalLock, std::chrono::milliseconds(5),
                          [&] { return arrivals_ != seen; });
    }
}

DecodedImagePtr ImageBuffer::FindBufferedImage(int index) {
    std::lock_guard request(requestLock_);
    std::lock_guard lock(bufferLock_);
    const Entry* entry = FindLocked(index);
    return entry ? entry->image : nullptr;
}

DecodedImagePtr ImageBuffer::FindBufferedThumbnail(int index) {
    std::lock_guard request(requestLock_);
    std::lock_guard lock(bufferLock_);
    const Entry* entry = FindLocked(index);
    return entry ? entry->thumbnail : nullptr;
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

void ImageBuffer::Empty() {
    std::lock_guard lock(bufferLock_);
    EmptyLocked();
}

void ImageBuffer::EmptyLocked() {
    // Front to back, as pictures were made: the oldest is released first.
    while (!entries_.empty()) {
        entries_.erase(entries_.begin());
    }
    size_.store(0, std::memory_order_relaxed);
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
