// A team of threads that run one piece of work each and wait for each other between phases:
// the calling thread and helpers, kept for the teams that follow or started for one team only.
// Nothing here knows what the work is.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/Services.h"

// Lets the threads of one team wait for each other between the phases of their work.
class CPhaseBarrier {
public:
    explicit CPhaseBarrier(unsigned nThreads) : m_nThreads(nThreads) {}
    // Returns once all nThreads threads have called it (again, for every later phase).
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned m_nThreads, m_nWaiting = 0, m_nGeneration = 0;
};

class CHelperPool;

// The threads of one piece of parallel work: the caller and the kept helpers, or, when another
// team has those, helpers started for this team only, waiting at a gate until the work is laid
// out for the number that could actually be started. A thread the system refuses leaves its
// share to the others instead of ending the program. The helpers report into the scopes of the
// thread that made the team, so work inside a quiet scope stays quiet whichever thread meets a
// report.
class CThreadTeam {
public:
    // Asks for nWanted threads in all, the caller included (1 or less: the caller alone).
    explicit CThreadTeam(unsigned nWanted);
    // Joins the helpers started for this team (those never given work leave at once) or gives
    // the kept ones back.
    ~CThreadTeam();
    CThreadTeam(const CThreadTeam&) = delete;
    CThreadTeam& operator=(const CThreadTeam&) = delete;

    // The caller and the helpers that were started (1..nWanted).
    unsigned Count() const {
        return (m_pPool ? m_nPooled : static_cast<unsigned>(m_threads.size())) + 1;
    }

    // work(0) on the caller and work(n) on helper n, 1 <= n < Count(); returns when all are done.
    // A team runs its work once.
    void Run(const std::function<void(unsigned)>& work);

private:
    std::vector<std::thread> m_threads;
    ReportContext m_context;
    CHelperPool* m_pPool = nullptr;
    unsigned m_nPooled = 0;
    bool m_bPoolRunning = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
    const std::function<void(unsigned)>* m_pWork = nullptr;

    void Open(const std::function<void(unsigned)>* pWork);
    void WaitAndWork(unsigned nThread);
};
