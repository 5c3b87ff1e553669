#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sequence/DecodedImage.h"

namespace tavlo {

// What the loader thread needs from the document. DecodeImage is called under the load lock
// only, so that the buffer stays open to painters while a file is decoded; Empty takes the load
// lock too, so no decode runs while the caller of Empty changes the image list. The other calls
// are made with the buffer lock held.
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

// The buffer lock as the GUI thread takes it. The loader, which takes the lock again right after
// each cycle while it has work, steps aside for a thread that is waiting for it, so that a
// paint or a step is never held up by more than the one file being decoded.
class SharedBufferLock {
  public:
    void lock();
    void unlock() { mutex_.unlock(); }
    // For the loader between two busy cycles: waits (a few milliseconds at most) until nobody
    // else waits for the lock.
    void LetWaitersIn();

  private:
    friend class ImageBuffer;
    std::recursive_mutex mutex_;
    std::atomic<int> waiting_{0};
    std::mutex handoffMutex_;
    std::condition_variable handoff_;
};

// The document's cache of decoded pictures around the current image, filled by one background
// thread. The GUI thread never decodes while the loader runs: it waits for the picture
// (WaitForImage) or takes what happens to be there (FindBufferedImage).
//
// The buffer is bounded twice: by a number of entries and by the bytes of decoded pixels, which
// include the thumbnails and the idle pixel memory kept for reuse. The bytes decide for large
// pictures: a hundred 4096 x 4096 pictures would need nearly five gigabytes. The current image
// and its two neighbours are kept whatever the budget; the look-ahead window is filled nearest
// first for as far as the budget reaches, and a window image beyond that keeps only its
// thumbnail, so the timeline strip still shows it.
class ImageBuffer {
  public:
    static constexpr int kCapacity = 100;
    static constexpr int kThumbnailCapacity = 128;
    static constexpr std::size_t kDefaultByteBudget = std::size_t{1} << 30;

    struct Entry {
        int index = -1;
        DecodedImagePtr image;  // null: the image could not be decoded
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
    // Its thumbnail (see MakeThumbnail), or null, at once. Thumbnails outlive the entries of
    // their pictures until the buffer is emptied or they fall out of the thumbnail capacity.
    DecodedImagePtr FindBufferedThumbnail(int index);
    // Whether `index` has an entry; for the holder of the buffer lock.
    bool IsBuffered(int index) const;
    // Releases and removes every entry and thumbnail, front to back, under the buffer lock,
    // and hands the idle pixel memory back to the system: the next sequence may have pictures
    // of another size, which could not reuse it.
    void Empty();
    // Releases every entry and thumbnail but those of the current image, and the idle pixel
    // memory. The loader then rests until the user moves or a picture is asked for, so that
    // what was freed stays free.
    void Purge();
    // The number of entries, read without a lock (for the menu text).
    int Size() const { return size_.load(std::memory_order_relaxed); }
    // A copy of the entry indices, oldest first (for tests and diagnostics).
    std::vector<int> BufferedIndices();
    // The bytes of pixels held by the entries and thumbnails.
    std::size_t BufferedBytes();

    // The byte budget of decoded pixels: entries, thumbnails and idle pixel memory together.
    void SetByteBudget(std::size_t bytes) { byteBudget_.store(bytes); }
    std::size_t ByteBudget() const { return byteBudget_.load(); }

    // Painters that draw buffered pictures hold this lock for the whole drawing.
    SharedBufferLock& BufferLock() { return bufferLock_; }

    // Wakes the resting loader: the client's sequence or current image changed, and the
    // loader should decode for it now rather than at its next poll.
    void WakeLoader();

    // Read-ahead settings, published by the Layer 3 timeline.
    std::atomic<int> loadStep{1};
    std::atomic<int> loadWindow{6};

  private:
    struct Thumbnail {
        int index = -1;
        DecodedImagePtr image;  // null: the image could not be decoded
    };

    // One file for the loader to decode, and what to do with the picture.
    struct Job {
        enum Kind { None, Current, Request, Neighbour, ThumbnailOnly };
        int index = -1;
        Kind kind = None;
        std::uint64_t generation = 0;  // of the buffer when the job was chosen
    };

    void LoaderThread();
    // One cycle; true when it had work, so that the next one follows at once.
    bool LoaderCycle(int& lastSeen, bool& decodedSomething);
    // The file the steady loader decodes next, in the order of the read-ahead.
    Job NextJob(int lastSeen, int count, bool skipRequest) const;
    // Decodes `index` under the load lock.
    DecodedImagePtr Decode(int index);
    void Append(int index, DecodedImagePtr image);
    void StoreThumbnail(int index, const DecodedImagePtr& image);
    // The indices the loader keeps around `lastSeen`, most wanted first: the current image and
    // its neighbours, then the look-ahead window forward, then backward.
    std::vector<int> WantedOrder(int lastSeen, int count) const;
    // Whether a picture of `bytes` fits beside the entries wanted before rank `rank`.
    bool Fits(const std::vector<int>& wanted, std::size_t rank, std::size_t bytes) const;
    void Evict(int lastSeen, const std::vector<int>& wanted);
    // Before a decode: releases the oldest picture of the size being decoded that lies outside
    // `wanted`, so that the decode reuses its memory. Fresh pages cost the kernel more to hand
    // out than decoding a picture into memory already used (four times as much for 2048 x 2048
    // pictures on the machines we measured), so a first pass through new images that kept
    // every picture it passed ran at a fraction of the decoder's speed. A picture passed is
    // decoded again when it is wanted again.
    void RecycleUnwanted(int lastSeen, const std::vector<int>& wanted);
    void EmptyLocked();
    const Entry* FindLocked(int index) const;
    const Thumbnail* FindThumbnailLocked(int index) const;

    LoaderClient& client_;
    std::recursive_mutex requestLock_;
    SharedBufferLock bufferLock_;
    std::recursive_mutex loadLock_;
    std::vector<Entry> entries_;         // oldest first; guarded by bufferLock_
    std::vector<Thumbnail> thumbnails_;  // oldest first; guarded by bufferLock_
    std::size_t entryBytes_ = 0;         // guarded by bufferLock_
    std::size_t thumbnailBytes_ = 0;     // guarded by bufferLock_
    std::size_t lastPictureBytes_ = 0;   // the latest decoded picture; guarded by bufferLock_
    int requestedIndex_ = -1;            // guarded by bufferLock_
    bool resting_ = false;               // after a purge; guarded by bufferLock_
    // Counts the emptyings, so that a decode begun before one is not stored after it.
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::size_t> byteBudget_{kDefaultByteBudget};
    std::atomic<int> size_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    ManualResetEvent loaderDone_;
    // The loader rests until WakeLoader or its next poll.
    void RestLoader();
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool wakeRequested_ = false;  // guarded by wakeMutex_
    // Wakes a waiting WaitForImage as soon as an entry arrives instead of at its next poll.
    std::mutex arrivalMutex_;
    std::condition_variable arrival_;
    std::uint64_t arrivals_ = 0;  // guarded by arrivalMutex_
    std::thread thread_;
};

}  // namespace tavlo
