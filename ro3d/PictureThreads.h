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

// The range [begin, end) of part `part` of `parts` over `count` items.
inline void PartRange(long long count, int part, int parts, long long& begin, long long& end) {
    begin = count * part / parts;
    end = count * (part + 1) / parts;
}

}  // namespace ro3d
