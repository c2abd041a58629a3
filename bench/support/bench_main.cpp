#include <QGuiApplication>
#include <benchmark/benchmark.h>

// One entry point for every benchmark program: a GUI application without a
// display, so image, PDF and media code run as they do in the program.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
