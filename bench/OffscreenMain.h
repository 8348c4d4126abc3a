#pragma once

// main() of a benchmark program that shows widgets: Qt's offscreen platform, then every benchmark.

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

inline int runOffscreenBenchmarks(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
