// The settings of a warp, passed to it as a value: how many threads it runs on and how much work
// its fill may take. None of them changes a warped byte or a message count, only the time and
// whether an over-costly move is drawn at all.
#pragma once

// The default of WarpOptions::nBudget: the estimated cost the fill of a warp may take (about one
// unit per position tested, so some seconds of work on one core).
constexpr long long kDefaultWarpBudget = 300000000;
// The most threads a warp runs on: a larger count is clamped to it.
constexpr unsigned kMaxWarpThreads = 64;

struct WarpOptions {
    // The threads the warp asks for: 0 is automatic (the processor count, capped at 8); a count
    // above kMaxWarpThreads is clamped to it. The warp may get fewer when the system refuses to
    // start a thread or memory for their grids runs short.
    unsigned nThreads = 0;
    // The estimated cost the fill may take; 0 or less is kDefaultWarpBudget. A warp over it
    // draws nothing, shows "The move is too costly to render: ..." and sets bTooCostly in its
    // report. The estimate is formed from the triangles before any is filled, so it does not
    // depend on the number of threads.
    long long nBudget = kDefaultWarpBudget;
    // The provisional limit below which a warp into a cleared grid fills its chunks before the
    // whole cost is known; 0 or less is automatic (a few times the clip's positions and the
    // traversal's triangles, capped at the budget). For tests of the provisional stop.
    long long nProvisionalLimit = 0;

    // The options of a caller without settings of its own: automatic threads and
    // kDefaultWarpBudget, with the thread count of the environment variable MORROW_THREADS
    // when it is a positive integer (read once per process; anything else is ignored with a
    // trace line). Reads nothing but the environment.
    static WarpOptions FromEnvironment();

    // The thread count asked for, resolved: 1..kMaxWarpThreads.
    unsigned Threads() const;
    // The budget, resolved: above 0.
    long long Budget() const { return nBudget > 0 ? nBudget : kDefaultWarpBudget; }
};

// The count a value of MORROW_THREADS asks for: a decimal positive integer (surrounding blanks
// allowed), clamped to kMaxWarpThreads; 0 for anything else (empty, 0, negative, not a number,
// trailing characters).
unsigned ParseWarpThreads(const char* pszValue);
