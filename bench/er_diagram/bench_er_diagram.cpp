// The ER diagram on 300 tables of 15 columns with 450 links, and 600 tables with 900:
//   layout:  ErDiagram's cards, layered layout and link routes from the tables;
//   repaint: the viewer at fit (1500 × 950, names only that far out) painting itself and
//            reaching the window system, with a card hovered and without.
// Run under a window system (bench/er_diagram/run.sh uses Xvfb).

#include "../../tests/er_diagram/er_schemas.h"
#include "pages/workspace/er_diagram_view.h"
#include "services/er_diagram/er_diagram.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

using namespace Velmora;

namespace {

QList<TableInfo> schema(int tables)
{
    return ErSchemas::generated(tables, 15, tables * 3 / 2);
}

void BM_Layout(benchmark::State& state)
{
    const QList<TableInfo> tables = schema(int(state.range(0)));
    for (auto _ : state) {
        ErDiagram diagram(tables, QStringLiteral("users"));
        benchmark::DoNotOptimize(diagram.size());
    }
    const ErDiagram diagram(tables, QStringLiteral("users"));
    state.counters["links"] = double(diagram.links().size());
}

void BM_RepaintAtFit(benchmark::State& state)
{
    ErDiagramView view;
    view.resize(1500, 950);
    view.setTables(schema(int(state.range(0))), QStringLiteral("users"));
    view.show();
    QApplication::processEvents();
    if (state.range(1)) { // hover the card with the most links
        int busiest = 0;
        for (int i = 0; i < view.diagram().cards().size(); ++i)
            if (view.diagram().linksOf(i).size() > view.diagram().linksOf(busiest).size())
                busiest = i;
        const QPointF at = view.toView(view.diagram().cards()[busiest].rect.center());
        QMouseEvent move(
            QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    }
    for (auto _ : state)
        view.repaint();
    state.counters["scale"] = view.scale();
}

/// The same drawing into an image, without the window system: the painter's own share.
void BM_PaintIntoImage(benchmark::State& state)
{
    ErDiagramView view;
    view.resize(1500, 950);
    view.setTables(schema(int(state.range(0))), QStringLiteral("users"));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.render(&image);
}

} // namespace

BENCHMARK(BM_PaintIntoImage)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Layout)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepaintAtFit)
    ->Args({ 0, 0 })
    ->Args({ 300, 0 })
    ->Args({ 300, 1 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
