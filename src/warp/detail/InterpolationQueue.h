// The queue of interpolations of the small-box fill: positions whose store is settled are
// queued and their colours formed later, two at a time in vector registers where there are any.
// Private to the engine (the SSE2 code stays out of the public headers).
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "warp/WarpedTriangle.h"

// Interpolations whose store is settled but whose colour is formed later, many at a time, so
// that their long chains of divisions and square roots overlap instead of waiting on each
// other's branches. A position is queued only when its store is certain (see
// the small-box fill) and it is marked stored at once, so no other triangle writes
// there; Flush forms the colour with the very operations of InterpolateColour (keep in step with it
// and with CMatrix::InterpolateInTriangle).
struct InterpolationJob {
    double dAx, dAy;   // X1 - px, Y1 - py
    double dQa;        // dAx * dAx + dAy * dAy, the square of dA (above 0)
    double dEx, dEy;   // X3 - X2, Y3 - Y2
    double dX2, dY2;   // vertex 2
    double px, py, dS; // the position and its s along B -> C
    const PixelSample* pS[3];
    long nElement; // the grid element of the position
};

template <class TGrid> class CInterpolationQueue {
public:
    static constexpr int kCapacity = 64;
    explicit CInterpolationQueue(const TGrid& grid) : m_grid(grid) {}
    ~CInterpolationQueue() { Flush(); }
    CInterpolationQueue(const CInterpolationQueue&) = delete;
    CInterpolationQueue& operator=(const CInterpolationQueue&) = delete;

    InterpolationJob& Next() {
        if (m_nJobs == kCapacity)
            Flush();
        return m_jobs[m_nJobs++];
    }
    // Two jobs at a time where there are vector registers (every x86-64 processor has them):
    // their square roots and divisions, which make most of the work, then run in pairs. Each
    // lane does what the one-job form does, and IEEE arithmetic rounds a lane as it rounds a
    // scalar.
    void Flush() {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 2 <= m_nJobs; i += 2) {
            const InterpolationJob& a = m_jobs[i];
            const InterpolationJob& b = m_jobs[i + 1];
            auto pair = [](double dA, double dB) { return _mm_set_pd(dB, dA); };
            const __m128d dS = pair(a.dS, b.dS);
            const __m128d dQx = _mm_add_pd(_mm_mul_pd(pair(a.dEx, b.dEx), dS), pair(a.dX2, b.dX2));
            const __m128d dQy = _mm_add_pd(_mm_mul_pd(pair(a.dEy, b.dEy), dS), pair(a.dY2, b.dY2));
            const __m128d dA = _mm_sqrt_pd(pair(a.dQa, b.dQa));
            const __m128d dOx = _mm_sub_pd(pair(a.px, b.px), dQx);
            const __m128d dOy = _mm_sub_pd(pair(a.py, b.py), dQy);
            const __m128d dQ = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dOx, dOx), _mm_mul_pd(dOy, dOy)));
            const __m128d w = _mm_div_pd(dQ, _mm_add_pd(dQ, dA));
            const __m128d vOne = _mm_set1_pd(1.0);
            const __m128d dNotW = _mm_sub_pd(vOne, w), dNotS = _mm_sub_pd(vOne, dS);
            auto channel = [&](double PixelSample::*pValue) {
                const __m128d v1 = pair(a.pS[0]->*pValue, b.pS[0]->*pValue);
                const __m128d v2 = pair(a.pS[1]->*pValue, b.pS[1]->*pValue);
                const __m128d v3 = pair(a.pS[2]->*pValue, b.pS[2]->*pValue);
                return _mm_add_pd(
                    _mm_mul_pd(dNotW, _mm_add_pd(_mm_mul_pd(dNotS, v2), _mm_mul_pd(dS, v3))),
                    _mm_mul_pd(w, v1));
            };
            alignas(16) double red[2], green[2], blue[2];
            _mm_store_pd(red, channel(&PixelSample::red));
            _mm_store_pd(green, channel(&PixelSample::green));
            _mm_store_pd(blue, channel(&PixelSample::blue));
            const double rgbA[3] = {red[0], green[0], blue[0]};
            const double rgbB[3] = {red[1], green[1], blue[1]};
            m_grid.Put(a.nElement, rgbA);
            m_grid.Put(b.nElement, rgbB);
        }
#endif
        for (; i < m_nJobs; ++i) {
            const InterpolationJob& j = m_jobs[i];
            const double dS = j.dS;
            const double dQx = j.dEx * dS + j.dX2;
            const double dQy = j.dEy * dS + j.dY2;
            const double dA = std::sqrt(j.dQa);
            const double dQ = std::sqrt((j.px - dQx) * (j.px - dQx) + (j.py - dQy) * (j.py - dQy));
            const double w = dQ / (dQ + dA);
            const PixelSample& s1 = *j.pS[0];
            const PixelSample& s2 = *j.pS[1];
            const PixelSample& s3 = *j.pS[2];
            const double rgb[3] = {(1.0 - w) * ((1.0 - dS) * s2.red + dS * s3.red) + w * s1.red,
                                   (1.0 - w) * ((1.0 - dS) * s2.green + dS * s3.green) +
                                       w * s1.green,
                                   (1.0 - w) * ((1.0 - dS) * s2.blue + dS * s3.blue) + w * s1.blue};
            m_grid.Put(j.nElement, rgb);
        }
        m_nJobs = 0;
    }

private:
    TGrid m_grid;
    InterpolationJob m_jobs[kCapacity];
    int m_nJobs = 0;
};
