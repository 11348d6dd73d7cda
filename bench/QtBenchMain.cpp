// The entry of the benchmarks that need a QApplication (widgets, or code that
// reaches Qt): one on the offscreen platform unless another is chosen.
#include "platform/NumberLocale.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    UseDecimalPointForNumbers();  // as the program's start-up does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
