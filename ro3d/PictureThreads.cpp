/*
 * Splits a picture's work over threads. The calling thread takes the last part itself, and the
 * rest go to new threads that are joined before the function returns, so a body may use its
 * caller's locals by reference. Exceptions are kept per part, and the first in part order is
 * thrown after the joins.
 */
#include "PictureThreads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace ro3d {

namespace {

std::atomic<int> g_threads{0};

}  // namespace

int PictureThreads() {
    const int set = g_threads.load();
    if (set > 0) return set;
    const unsigned cores = std::thread::hardware_concurrency();
    // A count of 0, which means the machine cannot tell, becomes 1.
    return static_cast<int>(std::min(8u, std::max(1u, cores)));
}

void SetPictureThreads(int threads) { g_threads.store(std::max(0, threads)); }

void ForEachPart(long long most, const std::function<void(int part, int parts)>& body) {
    const int parts = static_cast<int>(std::max(1LL, std::min<long long>(PictureThreads(), most)));
    if (parts == 1) {
        body(0, 1);
        return;
    }
    // One slot per part, so the threads store without a lock.
    std::vector<std::exception_ptr> faults(static_cast<size_t>(parts));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(parts - 1));
    auto run = [&](int part) {
        try {
            body(part, parts);
        } catch (...) {
            faults[part] = std::current_exception();
        }
    };
    for (int part = 0; part < parts - 1; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (...) {
            // No thread to be had: the part runs here instead.
            run(part);
        }
    }
    run(parts - 1);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& fault : faults)
        if (fault) std::rethrow_exception(fault);
}

}  // namespace ro3d
