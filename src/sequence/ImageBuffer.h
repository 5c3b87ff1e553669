#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sequence/DecodedImage.h"

namespace tavlo {

// What the loader thread needs from the document. Every call but RepaintVisibleLayers is made
// with the buffer lock held; DecodeImage also under the load lock.
class LoaderClient {
  public:
    virtual ~LoaderClient() = default;
    virtual bool SequenceLoaded() const = 0;
    virtual int CurrentIndex() const = 0;
    virtual int ImageCount() const = 0;
    // Decodes image `index` of the sequence; null when it cannot be decoded.
    virtual DecodedImagePtr DecodeImage(int index) = 0;
    // Called on the loader thread: implementations queue the repaint onto the GUI thread.
    virtual void RepaintVisibleLayers() = 0;
};

// A manual-reset event: stays signalled until Reset.
class ManualResetEvent {
  public:
    void Set();
    void Reset();
    void Wait();
    bool IsSet() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// The document's cache of decoded pictures around the current image, filled by one background
// thread. The GUI thread never decodes while the loader runs: it waits for the picture
// (WaitForImage) or takes what happens to be there (FindBufferedImage).
class ImageBuffer {
  public:
    static constexpr int kCapacity = 100;

    struct Entry {
        int index = -1;
        DecodedImagePtr image;      // null: the image could not be decoded
        DecodedImagePtr thumbnail;  // the timeline's small copy, made by the loader
    };

    explicit ImageBuffer(LoaderClient& client);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Starts the loader thread; false when the system refuses a thread. Without a loader,
    // WaitForImage decodes on the calling thread instead of waiting forever.
    bool Start();
    // Asks the loader to finish, waits for loaderDone without a time limit, then resets it.
    // Does nothing when no loader runs.
    void Stop();
    bool LoaderRunning() const { return running_.load(); }

    // Blocks until the loader has decoded image `index` or given up on it.
    DecodedImagePtr WaitForImage(int index);
    // The buffered picture of `index`, or null, at once.
    DecodedImagePtr FindBufferedImage(int index);
    // Its thumbnail (see MakeThumbnail), or null, at once; released with the entry.
    DecodedImagePtr FindBufferedThumbnail(int index);
    // Whether `index` has an entry; for the holder of the buffer lock.
    bool IsBuffered(int index) const;
    // Releases and removes every entry, front to back, under the buffer lock.
    void Empty();
    // The number of entries, read without a lock (for the menu text).
    int Size() const { return size_.load(std::memory_order_relaxed); }
    // A copy of the entry indices, oldest first (for tests and diagnostics).
    std::vector<int> BufferedIndices();

    // Painters that draw buffered pictures hold this lock for the whole drawing.
    std::recursive_mutex& BufferLock() { return bufferLock_; }

    // Read-ahead settings, published by the Layer 3 timeline.
    std::atomic<int> loadStep{1};
    std::atomic<int> loadWindow{6};

  private:
    void LoaderThread();
    void LoaderCycle(int& lastSeen, bool& decodedSomething);
    // Decodes `index` under the load lock.
    DecodedImagePtr Decode(int index);
    void Append(int index, DecodedImagePtr image);
    void Evict(int lastSeen, bool pause);
    void EmptyLocked();
    const Entry* FindLocked(int index) const;

    LoaderClient& client_;
    std::recursive_mutex requestLock_;
    std::recursive_mutex bufferLock_;
    std::recursive_mutex loadLock_;
    std::vector<Entry> entries_;  // oldest first; guarded by bufferLock_
    int requestedIndex_ = -1;     // guarded by bufferLock_
    std::atomic<int> size_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    ManualResetEvent loaderDone_;
    // Wakes a waiting WaitForImage as soon as an entry arrives instead of at its next poll.
    std::mutex arrivalMutex_;
    std::condition_variable arrival_;
    std::uint64_t arrivals_ = 0;  // guarded by arrivalMutex_
    std::thread thread_;
};

}  // namespace tavlo
