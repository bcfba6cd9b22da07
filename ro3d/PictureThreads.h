// The threads a picture is made with: the cells' faces are found, projected
// and painted in parts that run at once and are joined in order, so that a
// picture is the same whatever the number of threads. The parts run on one
// pool of threads kept for the life of the process, not on threads started
// for each step.
#pragma once

#include <functional>

namespace ro3d {

// Threads a picture may use: the setting, or when it is 0 (the default) the
// cores the process may run on (its CPU affinity), at most 8.
int PictureThreads();
void SetPictureThreads(int threads);
// Worker threads the pool holds now (the calling thread works too, so a
// step uses at most this plus one); they are started when first needed.
int PoolWorkers();

// Runs body(part, parts) for part 0 .. parts - 1 at once, parts being the
// picture threads but at most `most` (at least 1); the calling thread runs
// parts too, so a part may itself call ForEachPart. An exception of a part
// is thrown again here once all parts have ended.
void ForEachPart(long long most, const std::function<void(int part, int parts)>& body);

// Runs body(piece) for piece 0 .. pieces - 1, on as many threads at once as
// ForEachPart uses, each thread taking the next piece as soon as it is free:
// for work whose pieces cost unevenly (the layers of a model where its
// faces are, the rows of a picture where the model is), cut into more
// pieces than threads. The caller joins what the pieces make in their
// order, so that the result does not depend on which thread ran which.
void ForEachPiece(long long pieces, const std::function<void(int piece)>& body);

// Runs body(begin, end) over [0, count) in ranges of at least `least` items,
// a few per thread, through ForEachPiece: for a loop whose items are
// independent of each other (each range writes its own items only).
void ForEachRange(long long count, long long least, const std::function<void(long long begin, long long end)>& body);

// The range [begin, end) of part `part` of `parts` over `count` items.
inline void PartRange(long long count, int part, int parts, long long& begin, long long& end) {
    begin = count * part / parts;
    end = count * (part + 1) / parts;
}

}  // namespace ro3d
