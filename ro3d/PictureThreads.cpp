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
    std::atomic<int> next{0};
    int done = 0;  // guarded by the pool's mutex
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

    void Run(int parts, const std::function<void(int, int)>& body) {
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->parts = parts;
        job->faults.resize(static_cast<size_t>(parts));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Grow(parts - 1);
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
            if (job->next.load() >= job->parts) {
                m_queue.pop_front();
                continue;
            }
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
    Pool::Instance().Run(parts, body);
}

}  // namespace ro3d
