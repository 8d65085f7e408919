// RepaintRuns.h: what the repaint benchmarks share: the timing of many repaints and the figures
// printed about them. Each benchmark makes its own window or surface and says what it painted.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// The times of runs calls of repaint, in microseconds, sorted fastest first.
template <typename Repaint> std::vector<double> repaintTimeRuns(int runs, Repaint repaint)
{
    std::vector<double> micros;
    micros.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        repaint();
        auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return micros;
}

// The median, mean, 99th percentile and best of sorted times, against the goal of 2 ms.
inline void repaintPrintFigures(const std::vector<double>& micros)
{
    const size_t runs = micros.size();
    double total = 0;
    for (double m : micros)
        total += m;
    std::printf(
        "  median %.1f us, mean %.1f us, 99th percentile %.1f us, best %.1f us (goal: under 2000 us)\n",
        micros[runs / 2], total / double(runs), micros[runs * 99 / 100], micros.front());
}
