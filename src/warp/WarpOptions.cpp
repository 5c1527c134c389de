// The options of a warp: the thread count resolved, MORROW_THREADS.
#include "warp/WarpOptions.h"

#include <cctype>
#include <cstdlib>
#include <thread>

#include "framework/Services.h"

namespace {

// More are rarely useful: the bands would be too low to pay for their threads.
constexpr unsigned kAutomaticCap = 8;

// MORROW_THREADS, read once: a process has one environment for its lifetime.
unsigned EnvironmentThreads() {
    static const unsigned nThreads = [] {
        const char* pszValue = std::getenv("MORROW_THREADS");
        if (!pszValue)
            return 0u;
        const unsigned nParsed = ParseWarpThreads(pszValue);
        if (nParsed == 0)
            TraceLine("MORROW_THREADS=\"%s\" is not a positive integer; ignored\n", pszValue);
        return nParsed;
    }();
    return nThreads;
}

} // namespace

unsigned ParseWarpThreads(const char* pszValue) {
    if (!pszValue)
        return 0;
    const char* p = pszValue;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    unsigned long nValue = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (nValue <= kMaxWarpThreads) // stays small however many digits follow
            nValue = nValue * 10 + static_cast<unsigned long>(*p - '0');
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p != '\0' || nValue == 0)
        return 0;
    return nValue > kMaxWarpThreads ? kMaxWarpThreads : static_cast<unsigned>(nValue);
}

WarpOptions WarpOptions::FromEnvironment() {
    WarpOptions options;
    options.nThreads = EnvironmentThreads();
    return options;
}

unsigned WarpOptions::Threads() const {
    if (nThreads != 0)
        return nThreads > kMaxWarpThreads ? kMaxWarpThreads : nThreads;
    const unsigned nProcessors = std::thread::hardware_concurrency();
    return nProcessors == 0 ? 1 : (nProcessors < kAutomaticCap ? nProcessors : kAutomaticCap);
}
