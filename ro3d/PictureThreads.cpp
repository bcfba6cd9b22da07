#include "PictureThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ro3d {

namespace {

const int kMostThreads = 8;

std::atomic<int> g_threads{0};

int AffinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// One ForEachPart call: its parts are taken one by one by whichever thread
// is free, the caller included.
struct Job {
    const std::function<void(int, int)>* body = nullptr;
    int parts = 0;
    int threads = 0;  // at most this many threads run its parts, the caller's included
    std::atomic<int> next{0};
    int done = 0;     // guarded by the pool's mutex
    int helpers = 0;  // workers that took it, guarded by the pool's mutex
    std::vector<std::exception_ptr> faults;

    // Runs parts until none is left to take; the number run.
    int RunParts() {
        int ran = 0;
        for (int part; (part = next.fetch_add(1)) < parts; ++ran) {
            try {
                (*body)(part, parts);
            } catch (...) {
                faults[part] = std::current_exception();
            }
        }
        return ran;
    }
};

class Pool {
public:
    static Pool& Instance() {
        // Never destroyed: workers may still wait on it while the process
        // ends; they hold nothing that needs cleaning up.
        static Pool* pool = new Pool;
        return *pool;
    }

    int Workers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_workers.size());
    }

    // `parts` parts on `threads` threads at most, the caller's included.
    void Run(int parts, int threads, const std::function<void(int, int)>& body) {
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->parts = parts;
        job->threads = std::min(parts, threads);
        job->faults.resize(static_cast<size_t>(parts));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Grow(job->threads - 1);
            m_queue.push_back(job);
        }
        m_wake.notify_all();
        const int ran = job->RunParts();
        std::unique_lock<std::mutex> lock(m_mutex);
        job->done += ran;
        // Nothing left to take: no worker picks it up any more.
        auto it = std::find(m_queue.begin(), m_queue.end(), job);
        if (it != m_queue.end()) m_queue.erase(it);
        m_finished.wait(lock, [&] { return job->done == job->parts; });
        lock.unlock();
        for (const std::exception_ptr& fault : job->faults)
            if (fault) std::rethrow_exception(fault);
    }

private:
    // Called with the mutex held.
    void Grow(int wanted) {
        while (static_cast<int>(m_workers.size()) < wanted) {
            try {
                m_workers.emplace_back([this] { Work(); });
            } catch (...) {
                // No thread to be had: the caller runs the parts it leaves.
                return;
            }
        }
    }

    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_queue.empty(); });
            std::shared_ptr<Job> job = m_queue.front();
            // Taken whole, or by as many threads as it may have: those end it.
            if (job->next.load() >= job->parts || job->helpers >= job->threads - 1) {
                m_queue.pop_front();
                continue;
            }
            ++job->helpers;
            lock.unlock();
            const int ran = job->RunParts();
            lock.lock();
            job->done += ran;
            if (job->done == job->parts) m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::thread> m_workers;
};

}  // namespace

int PictureThreads() {
    const int set = g_threads.load();
    if (set > 0) return set;
    return std::min(kMostThreads, AffinityCores());
}

void SetPictureThreads(int threads) { g_threads.store(std::max(0, threads)); }

int PoolWorkers() { return Pool::Instance().Workers(); }

void ForEachPart(long long most, const std::function<void(int part, int parts)>& body) {
    const int parts = static_cast<int>(std::max(1LL, std::min<long long>(PictureThreads(), most)));
    if (parts == 1) {
        body(0, 1);
        return;
    }
    Pool::Instance().Run(parts, parts, body);
}

void ForEachPiece(long long pieces, const std::function<void(int piece)>& body) {
    if (pieces <= 0) return;
    const int threads = static_cast<int>(std::min<long long>(PictureThreads(), pieces));
    if (threads == 1) {
        for (int piece = 0; piece < pieces; ++piece) body(piece);
        return;
    }
    Pool::Instance().Run(static_cast<int>(pieces), threads, [&](int piece, int) { body(piece); });
}

void ForEachRange(long long count, long long least, const std::function<void(long long begin, long long end)>& body) {
    if (count <= 0) return;
    if (PictureThreads() == 1) {
        body(0, count);
        return;
    }
    // Four ranges a thread: one thread slowed by another process on its
    // core then holds up a quarter of its share, not all of it.
    const long long pieces = std::max(1LL, std::min<long long>(4LL * PictureThreads(), count / std::max(1LL, least)));
    if (pieces == 1) {
        body(0, count);
        return;
    }
    ForEachPiece(pieces, [&](int piece) {
        long long begin, end;
        PartRange(count, piece, static_cast<int>(pieces), begin, end);
        body(begin, end);
    });
}

}  // namespace ro3d
