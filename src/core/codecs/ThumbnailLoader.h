// Gallery thumbnails made on worker threads: each picture is decoded (JPEGs at a reduced DCT
// scale) and fitted into the box, several at once; results are handed over in list order as
// soon as each and all before it are done.
#pragma once
#include "raster/Bitmap32.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaria {

struct TThumbnailJob {
    std::string path;
    int maxWidth = 0, maxHeight = 0;
};

class TThumbnailLoader {
public:
    // Called on a worker thread, one call at a time, in index order: the thumbnail, or an
    // empty bitmap and the error text when the picture could not be read.
    using TDelivery = std::function<void(int index, TBitmap32 thumbnail, const std::string& error)>;

    // Starts at once; `threads` 0 uses the machine's cores.
    TThumbnailLoader(std::vector<TThumbnailJob> jobs, TDelivery deliver, int threads = 0);
    // Every picture into the same box.
    TThumbnailLoader(const std::vector<std::string>& paths, int maxWidth, int maxHeight, TDelivery deliver,
                     int threads = 0);
    // Stops handing out work and waits for the pictures being decoded; nothing is delivered after.
    ~TThumbnailLoader();
    TThumbnailLoader(const TThumbnailLoader&) = delete;
    TThumbnailLoader& operator=(const TThumbnailLoader&) = delete;

    // Waits until every picture has been delivered (or the loader was cancelled).
    void Wait();
    void Cancel();

private:
    struct TResult {
        TBitmap32 thumbnail;
        std::string error;
    };
    void Work();

    std::vector<TThumbnailJob> m_jobs;
    TDelivery m_deliver;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_allDone;
    std::map<int, TResult> m_ready; // finished but waiting for an earlier one
    int m_delivered = 0;
    std::vector<std::thread> m_threads;
};

} // namespace tessaria
