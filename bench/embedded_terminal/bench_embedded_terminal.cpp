// Benchmarks of the terminal pipeline: emulator throughput, PTY-to-view throughput, keystroke
// echo latency and the memory of a full history. Never run as tests.
//
//   bench_embedded_terminal                      all benchmarks (offscreen unless QT_QPA_PLATFORM says
//   otherwise) bench_embedded_terminal --write-sample FILE  writes the 50 MB sample that compare_with_vte.sh
//   cats

#include "embedded_terminal.h"
#include "embedded_terminal_controller.h"
#include "pty/pty_factory.h"
#include "terminal_emulator.h"
#include "terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Velmora;

namespace {

// The sample is 50 MiB (52,428,800 bytes). BM_CatThroughView divides it by 1024 × 1024, so its
// MB_per_s counter is in mebibytes per second.
constexpr qsizetype kSampleSize = 50 * 1024 * 1024;
// kColumns × kRows is the grid the emulator benchmarks resize to, and the grid BM_CatThroughView
// sizes its widget for from the view's cell size.
constexpr int kColumns = 120;
constexpr int kRows = 40;

// Output like a build's: plain lines, coloured log lines, 256-colour and true-colour runs,
// UTF-8 text and progress bars redrawn in place with carriage returns.
QByteArray mixedOutput(qsizetype size)
{
    // The fixed seed makes the sample the same bytes in every run and every process, so a file
    // written with --write-sample matches what the benchmarks feed.
    std::mt19937 random(42);
    QByteArray out;
    // The spare 4096 bytes cover the last record running past size before the truncate; the
    // longest record, a progress bar of eleven redraws, is a few hundred bytes.
    out.reserve(size + 4096);
    static const char* words[] = { "compiling", "src/widgets/terminal_view.cpp", "ok", "warning:", "unused",
        "variable", "GET", "/api/orders", "200", "12ms", "node_modules", "linking", "über", "naïve", "done" };
    int line = 0;
    while (out.size() < size) {
        // Cases 0 and 1 both give word lines, so about a third of the records are plain text and
        // each other kind about a sixth.
        switch (random() % 6) {
        case 0:
        case 1: {
            const int count = 4 + int(random() % 14);
            for (int i = 0; i < count; ++i) {
                out += words[random() % std::size(words)];
                out += ' ';
            }
            break;
        }
        case 2:
            out += "\x1b[32m[info]\x1b[0m request \x1b[1;34m#" + QByteArray::number(line)
                + "\x1b[0m served in \x1b[33m" + QByteArray::number(int(random() % 900)) + "ms\x1b[0m";
            break;
        case 3:
            out += "\x1b[38;5;" + QByteArray::number(int(random() % 256)) + "m256-colour\x1b[0m \x1b[38;2;"
                + QByteArray::number(int(random() % 256))
                + ";120;200mtrue colour\x1b[0m \x1b[41;97m ERROR \x1b[0m";
            break;
        case 4: {
            // Eleven redraws, from 0 % to 100 % in steps of 10, each starting with a carriage
            // return so the emulator overwrites the same row. The bar is always 20 wide: at 40 %
            // it is 8 '#' and 12 spaces.
            for (int percent = 0; percent <= 100; percent += 10) {
                out += "\r[";
                out += QByteArray(percent / 5, '#') + QByteArray(20 - percent / 5, ' ');
                out += "] " + QByteArray::number(percent) + "%";
            }
            break;
        }
        default:
            out += QByteArray(int(random() % 160), '-');
            break;
        }
        out += "\r\n";
        ++line;
    }
    // The cut at exactly size bytes can fall inside an escape sequence or a multi-byte UTF-8
    // character, so the stream may end part-way through one.
    out.truncate(size);
    return out;
}

const QByteArray& sample()
{
    // This is a function-local static, so it is generated once on first use and then shared by
    // every benchmark and by --write-sample.
    static const QByteArray data = mixedOutput(kSampleSize);
    return data;
}

QString sampleFile()
{
    // Both are static, so the temporary folder and the file inside it last until the program exits
    // and are written only once. If the file cannot be opened, nothing is written but the path is
    // still returned.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("mixed-output.txt"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(sample());
        return file;
    }();
    return path;
}

void waitUntil(const std::function<bool()>& done)
{
    // WaitForMoreEvents blocks for up to 50 ms when no events are pending, so the loop sleeps
    // instead of spinning. It has no timeout: it returns only once done() is true.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The emulator alone, fed 64 KB at a time.
void BM_EmulatorWrite(benchmark::State& state)
{
    const QByteArray& data = sample();
    // Only the first 16 MiB of the sample are fed, in 256 writes of 64 KiB each; the min keeps the
    // last slice inside the amount.
    const qsizetype amount = 16 * 1024 * 1024;
    for (auto _ : state) {
        // A new emulator each iteration means no history carries over between iterations.
        // Construction and resize are inside the timed loop.
        TerminalEmulator emulator;
        emulator.resize(kColumns, kRows);
        for (qsizetype at = 0; at < amount; at += 65536)
            emulator.write(QByteArrayView(data.constData() + at, std::min<qsizetype>(65536, amount - at)));
        benchmark::DoNotOptimize(emulator.buffer().lineCount());
    }
    state.SetBytesProcessed(state.iterations() * amount);
}

// `cat` of the 50 MB sample through a real PTY into a shown view, start to end of output.
void BM_CatThroughView(benchmark::State& state)
{
    const QString file = sampleFile();
    for (auto _ : state) {
        EmbeddedTerminalController controller;
        EmbeddedTerminal::Properties properties;
        properties.isInteractive = false;
        EmbeddedTerminal widget(&controller, properties);
        // The view's cell size decides the pixel size that shows kColumns × kRows cells; a small
        // margin is added in each direction.
        const QSizeF cell = widget.view()->cellSize();
        widget.resize(int(cell.width() * kColumns) + 20, int(cell.height() * kRows) + 2);
        widget.show();
        // This lets the show and the first layout finish before any timing starts.
        QCoreApplication::processEvents();
        int frames = 0;
        // The widget is the context object, so the connection ends with it. The lambda counts
        // every painted frame during the cat.
        QObject::connect(widget.view(), &TerminalView::framePainted, &widget, [&frames] { ++frames; });
        QElapsedTimer timer;
        timer.start();
        // The timer starts before runCommand, so starting the command on the PTY is part of the
        // measured time. The path is put in single quotes for the shell.
        controller.runCommand(QStringLiteral("cat '%1'").arg(file));
        waitUntil([&] { return !controller.isRunning(); });
        const double seconds = timer.nsecsElapsed() / 1e9;
        // With UseManualTime, only this span counts; building and showing the widget is left out.
        state.SetIterationTime(seconds);
        // The counters are overwritten every iteration, so the reported values are those of the
        // last of the three iterations.
        state.counters["MB_per_s"] = double(kSampleSize) / (1024 * 1024) / seconds;
        state.counters["frames_per_s"] = frames / seconds;
    }
    state.SetBytesProcessed(state.iterations() * kSampleSize);
}

// A key typed into the view to the frame that shows its echo, with `cat` echoing on a real PTY.
void BM_EchoLatency(benchmark::State& state)
{
    for (auto _ : state) {
        EmbeddedTerminalController controller;
        EmbeddedTerminal::Properties properties;
        properties.isInteractive = true;
        EmbeddedTerminal widget(&controller, properties);
        widget.resize(900, 500);
        widget.show();
        QCoreApplication::processEvents();
        controller.runCommand(QStringLiteral("cat"));
        TerminalView* view = widget.view();
        std::vector<double> latencies;
        // Set by the first frame painted after the echo reached the model.
        bool painted = false;
        // This is the cursor position taken before each key. echoed() compares the current
        // position against it.
        int column = 0;
        int row = 0;
        // The echo is detected from the cursor moving, not from the text on the screen. This works
        // because cat echoes each typed character, which advances the cursor.
        auto echoed = [&] {
            const TerminalCursor cursor = controller.terminal()->cursor();
            return cursor.column != column || cursor.row != row;
        };
        // A frame painted before the echo reaches the emulator leaves painted false. Only the
        // first frame after the cursor has moved ends the wait.
        QObject::connect(view, &TerminalView::framePainted, view, [&] {
            if (echoed())
                painted = true;
        });
        QElapsedTimer timer;
        for (int i = 0; i < 300; ++i) {
            const int key = Qt::Key_A + i % 26;
            const QString text(QChar(u'a' + i % 26));
            column = controller.terminal()->cursor().column;
            row = controller.terminal()->cursor().row;
            // painted is reset before the key is sent, so a frame left over from the previous key
            // cannot end this wait early.
            painted = false;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(view, &press);
            waitUntil([&] { return painted; });
            latencies.push_back(timer.nsecsElapsed() / 1e6);
            // After the 100th, 200th and 300th key, Enter starts a new line. The loop then waits
            // for column 0, so the next baseline is taken after the newline has been echoed.
            if (i % 100 == 99) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QCoreApplication::sendEvent(view, &enter);
                waitUntil([&] { return controller.terminal()->cursor().column == 0; });
            }
        }
        std::sort(latencies.begin(), latencies.end());
        // With 300 samples, the median is index 150, p99 is index 297 (300 × 99 / 100) and the max
        // is the last element.
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["max_ms"] = latencies.back();
        // This stops cat before the controller and the widget go out of scope at the end of the
        // iteration.
        controller.stopCommand();
    }
}

#ifdef __GLIBC__
// The heap a full history of 10,000 lines of 120 columns takes.
void BM_HistoryMemory(benchmark::State& state)
{
    // Each line is 122 bytes: 120 'x' characters, which fill one row, followed by CRLF.
    QByteArray line(kColumns, 'x');
    line += "\r\n";
    for (auto _ : state) {
        // uordblks is glibc's count of bytes currently allocated. The difference before and after
        // covers the emulator's construction and every write.
        const size_t before = mallinfo2().uordblks;
        auto emulator = std::make_unique<TerminalEmulator>();
        emulator->resize(kColumns, kRows);
        // kRows more lines than the default history, so all 40 screen rows fill and the rest
        // scroll out. The history_lines counter reports how many were kept.
        for (int i = 0; i < TerminalEmulator::kDefaultHistoryLines + kRows; ++i)
            emulator->write(line);
        // The second reading is taken while the emulator is still alive; the unique_ptr frees it
        // only at the end of the iteration.
        const size_t after = mallinfo2().uordblks;
        state.counters["history_lines"] = emulator->buffer().historyCount();
        state.counters["heap_MB"] = double(after - before) / (1024 * 1024);
    }
}
#endif

} // namespace

BENCHMARK(BM_EmulatorWrite)->Unit(benchmark::kMillisecond);
// Manual time with three iterations: each iteration cats the full 50 MB through a real PTY.
BENCHMARK(BM_CatThroughView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// A single iteration is used, because each one already times 300 keystrokes and reports their
// distribution.
BENCHMARK(BM_EchoLatency)->Unit(benchmark::kMillisecond)->Iterations(1);
#ifdef __GLIBC__
BENCHMARK(BM_HistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

int main(int argc, char** argv)
{
    // --write-sample is handled before any QApplication exists, so writing the file needs no
    // display. It exits with 1 if the file cannot be opened.
    if (argc == 3 && QByteArray(argv[1]) == "--write-sample") {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(sample());
        return 0;
    }
    // The offscreen platform is chosen only when neither QT_QPA_PLATFORM nor DISPLAY is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // This is called before benchmark::Initialize and so before any benchmark creates a
    // controller.
    PtyFactory::installTolBackend();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
