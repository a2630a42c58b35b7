// A small pool of worker threads for whole-bitmap work whose rows are independent.
// ParallelFor returns only when every part is done; the caller's thread works too. Callers
// split work so that each result does not depend on how it was split, so the output equals
// a single thread's.
#pragma once

#include <functional>

namespace tessaria {

// Calls body(begin, end) over [0, count) in consecutive chunks of at least `grain` items,
// on up to WorkerCount() threads. A call made from inside a running body runs inline.
void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body);

// A grain for row loops over bitmaps `width` pixels wide: about 64 K pixels per task.
inline int RowsPerTask(int width) { return width > 0 ? (65536 + width - 1) / width : 1; }

// While it lives, ParallelFor calls made on this thread run inline: for work that is itself one of
// several jobs running side by side, which already keep the cores busy.
class TSerialScope {
public:
    TSerialScope();
    ~TSerialScope();
    TSerialScope(const TSerialScope&) = delete;
    TSerialScope& operator=(const TSerialScope&) = delete;

private:
    bool m_was;
};

// How many threads ParallelFor uses (the machine's cores unless limited).
int WorkerCount();
// Whether work started here may use another core: more than one worker, and not inside a
// ParallelFor body or a TSerialScope.
bool SpareCoreHere();
// Limits the threads ParallelFor uses; 0 restores the default. For tests and benchmarks.
void SetWorkerLimit(int threads);

} // namespace tessaria
