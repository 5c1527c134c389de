// The thread team: the barrier, the kept helpers and the team that runs work on them.
#include "warp/ThreadTeam.h"

#include <algorithm>
#include <system_error>

void CPhaseBarrier::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const unsigned nGeneration = m_nGeneration;
    if (++m_nWaiting == m_nThreads) {
        m_nWaiting = 0;
        ++m_nGeneration;
        m_cv.notify_all();
        return;
    }
    m_cv.wait(lock, [&] { return m_nGeneration != nGeneration; });
}

// Helper threads kept for the teams that follow: starting a thread took a tenth of a
// millisecond of every live frame, and a helper started afresh began its share later than the
// calling thread. One team at a time uses them (TryAcquire); a team that finds them taken starts
// threads of its own. They wait for work until the process ends, and report into the scopes of
// the thread whose team they run.
class CHelperPool {
public:
    static CHelperPool& Instance() {
        // Never destroyed: its threads may still be waiting when the process ends.
        static CHelperPool* const pPool = new CHelperPool;
        return *pPool;
    }
    bool TryAcquire() { return m_owner.try_lock(); }
    void Release() { m_owner.unlock(); }

    // Starts helpers until there are nWanted or the system refuses one; returns how many
    // there are (only while acquired).
    unsigned Reserve(unsigned nWanted) {
        while (m_nHelpers < nWanted) {
            try {
                std::thread([this, n = m_nHelpers + 1] { Serve(n); }).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++m_nHelpers;
        }
        return std::min(m_nHelpers, nWanted);
    }

    // Starts work(n) on helpers 1..nHelpers (at most what Reserve gave) in the scopes of
    // context, and Wait returns when they are done (only while acquired).
    void Start(unsigned nHelpers, const std::function<void(unsigned)>& work,
               ReportContext context) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pWork = &work;
            m_context = context;
            m_nActive = nHelpers;
            m_nPending = nHelpers;
            ++m_nGeneration;
        }
        m_start.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_nPending == 0; });
    }

private:
    std::mutex m_owner; // held by the team that uses the helpers
    unsigned m_nHelpers = 0;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    const std::function<void(unsigned)>* m_pWork = nullptr;
    ReportContext m_context{};
    unsigned m_nActive = 0, m_nPending = 0, m_nGeneration = 0;

    // Helper n: every run that needs it (a run waits for its helpers before the next can
    // start, so none is missed).
    void Serve(unsigned n) {
        unsigned nSeen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_start.wait(lock, [&] { return m_nGeneration != nSeen; });
            nSeen = m_nGeneration;
            if (n > m_nActive)
                continue;
            const std::function<void(unsigned)>* pWork = m_pWork;
            const ReportContext context = m_context;
            lock.unlock();
            {
                const CReportHandover handover(context);
                (*pWork)(n);
            }
            lock.lock();
            if (--m_nPending == 0)
                m_done.notify_all();
        }
    }
};

CThreadTeam::CThreadTeam(unsigned nWanted) : m_context(GetReportContext()) {
    if (nWanted <= 1)
        return;
    CHelperPool& pool = CHelperPool::Instance();
    if (pool.TryAcquire()) {
        m_pPool = &pool;
        m_nPooled = pool.Reserve(nWanted - 1);
        return;
    }
    for (unsigned nThread = 1; nThread < nWanted; ++nThread) {
        try {
            m_threads.emplace_back([this, nThread] { WaitAndWork(nThread); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

CThreadTeam::~CThreadTeam() {
    Open(nullptr);
    for (std::thread& thread : m_threads)
        thread.join();
    if (m_pPool) {
        // Should the caller's share have thrown, the helpers still use the work.
        if (m_bPoolRunning)
            m_pPool->Wait();
        m_pPool->Release();
    }
}

void CThreadTeam::Run(const std::function<void(unsigned)>& work) {
    if (m_pPool) {
        m_pPool->Start(m_nPooled, work, m_context);
        m_bPoolRunning = true;
        work(0);
        m_pPool->Wait();
        m_bPoolRunning = false;
        return;
    }
    Open(&work);
    work(0);
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void CThreadTeam::Open(const std::function<void(unsigned)>* pWork) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bOpen)
            return;
        m_bOpen = true;
        m_pWork = pWork;
    }
    m_cv.notify_all();
}

void CThreadTeam::WaitAndWork(unsigned nThread) {
    const std::function<void(unsigned)>* pWork;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_bOpen; });
        pWork = m_pWork;
    }
    if (pWork) {
        const CReportHandover handover(m_context);
        (*pWork)(nThread);
    }
}
