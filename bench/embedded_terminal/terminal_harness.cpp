// A manual harness for the terminal: a window with an interactive shell in an EmbeddedTerminal.
//
//   terminal_harness                 the window, for trying the terminal by hand
//   terminal_harness --demo DIR      types a session (line editing, ls --color, top, less) through
//                                    real key events and saves a screenshot of each step in DIR
//
// Run it under Xvfb with `xvfb-run -a`; not a test.

#include "embedded_terminal.h"
#include "embedded_terminal_controller.h"
#include "pty/pty_factory.h"
#include "terminal_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>

using namespace Velmora;

namespace {

// A Step is one scripted stage: its description is printed, its action runs, then it waits for
// waitMs, polls for waitFor and optionally saves a screenshot.
struct Step {
    QString description;
    std::function<void()> action;
    // The step after this one starts once the screen shows this text (or after the wait).
    QString waitFor;
    // This is the delay before the first check only; each re-check after it waits 100 ms.
    int waitMs = 400;
    // The file name inside the demo folder. An empty name means no screenshot is taken.
    QString screenshot;
};

class Demo : public QObject {
public:
    Demo(EmbeddedTerminal* terminal, QString folder)
        : m_terminal(terminal)
        , m_folder(std::move(folder))
    { }

    // sendEvent delivers the press and then the release to the view synchronously, before key()
    // returns.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(m_terminal->view(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(m_terminal->view(), &release);
    }

    void type(const QString& text)
    {
        for (const QChar c : text) {
            // For an ASCII letter, the key code is found from the upper-case offset from 'A', and
            // Shift is added for capitals: 'W' gives Qt::Key_W with Shift. Any other character
            // uses its own code point, as '-' gives 0x2d.
            const int keyCode = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : c.unicode();
            key(keyCode, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
        }
    }

    void enter() { key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); }

    // The steps are taken by value and kept in m_steps, which next() consumes from the front.
    void run(std::deque<Step> steps)
    {
        m_steps = std::move(steps);
        next();
    }

private:
    // Only the visible rows are returned: they are the lines numbered after the history, from
    // historyCount() to historyCount() + rows() - 1, each followed by a newline.
    QString screen() const
    {
        const TerminalEmulator* terminal = m_terminal->controller()->terminal();
        QString text;
        for (int row = 0; row < terminal->rows(); ++row)
            text += terminal->lineText(terminal->buffer().historyCount() + row) + QLatin1Char('\n');
        return text;
    }

    void next()
    {
        if (m_steps.empty()) {
            std::printf("demo finished\n");
            QCoreApplication::quit();
            return;
        }
        // The step is removed from the queue before its action runs, so the next call to next()
        // starts on the following step.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        std::printf("step: %s\n", qPrintable(step.description));
        std::fflush(stdout);
        if (step.action)
            step.action();
        // The total wait is restarted for each step; waitThen() adds every delay it waits.
        m_deadline = 0;
        waitThen(step);
    }

    void waitThen(Step step)
    {
        // The step is captured by copy, and the timer uses this as its context, so the callback
        // does not run once the Demo is destroyed.
        QTimer::singleShot(step.waitMs, this, [this, step] {
            m_deadline += step.waitMs;
            // The polling gives up once 10,000 ms have been waited in total. For "top", the first
            // check is after 1500 ms, then 85 re-checks of 100 ms each bring the total to 10,000,
            // and the step goes on even if "PID" never appeared.
            if (!step.waitFor.isEmpty() && !screen().contains(step.waitFor) && m_deadline < 10000) {
                Step again = step;
                again.waitMs = 100;
                waitThen(again);
                return;
            }
            if (!step.screenshot.isEmpty()) {
                const QString path = QDir(m_folder).filePath(step.screenshot);
                // This is Qt's own rendering of the top-level window, not a capture of the
                // display.
                m_terminal->window()->grab().save(path);
                std::printf("  saved %s\n", qPrintable(path));
                // Under X, the screen as the X server has it too.
                if (QGuiApplication::platformName() == QLatin1String("xcb")
                    && QFile::exists(QStringLiteral("/usr/bin/import"))) {
                    const QString screen = QDir(m_folder).filePath(QStringLiteral("x-") + step.screenshot);
                    QProcess::execute(QStringLiteral("/usr/bin/import"),
                        { QStringLiteral("-window"), QStringLiteral("root"), screen });
                    std::printf("  saved %s\n", qPrintable(screen));
                }
            }
            // The next step is started from inside this callback, so the steps run strictly one
            // after another.
            next();
        });
    }

    EmbeddedTerminal* m_terminal;
    QString m_folder;
    std::deque<Step> m_steps;
    // This is the number of milliseconds waited so far in the current step.
    int m_deadline = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PtyFactory::installTolBackend();

    EmbeddedTerminalController controller;
    EmbeddedTerminal::Properties properties;
    properties.workingDirectory = QDir::homePath();
    properties.isInteractive = true;
    properties.theme = tolTerminalTheme(TerminalBrightness::Dark);
    EmbeddedTerminal terminal(&controller, properties);
    terminal.setWindowTitle(QStringLiteral("Terminal harness"));
    terminal.resize(1000, 620);
    terminal.show();
    terminal.activateWindow();

    const QStringList arguments = app.arguments();
    const qsizetype demoAt = arguments.indexOf(QStringLiteral("--demo"));
    // Without --demo followed by a folder, the harness is just the interactive window.
    if (demoAt < 0 || demoAt + 1 >= arguments.size())
        return app.exec();

    const QString folder = arguments.at(demoAt + 1);
    QDir().mkpath(folder);
    Demo demo(&terminal, folder);
    std::deque<Step> steps;
    // This step has no action and no text to wait for: it only gives the shell 1000 ms to print
    // its prompt.
    steps.push_back({ QStringLiteral("wait for the prompt"), {}, QString(), 1000, {} });
    steps.push_back({ QStringLiteral("ls --color"),
        [&] {
            demo.type(QStringLiteral("ls --color=always -la /usr/lib | head -n 14"));
            demo.enter();
        },
        QStringLiteral("total"), 500, QStringLiteral("1-ls-color.png") });
    // The keys build "echo hello world again". Home moves back so "echo hello " is inserted before
    // "world", End returns to the end, Ctrl+W erases "again", and "twice" is typed in its place.
    // The step waits for the output "hello world twice".
    steps.push_back({ QStringLiteral("line editing: type, go home, insert, go to the end, erase a word"),
        [&] {
            demo.type(QStringLiteral("world"));
            demo.key(Qt::Key_Home);
            demo.type(QStringLiteral("echo hello "));
            demo.key(Qt::Key_End);
            demo.type(QStringLiteral(" again"));
            demo.key(Qt::Key_W, Qt::ControlModifier);
            demo.type(QStringLiteral("twice"));
            demo.enter();
        },
        QStringLiteral("hello world twice"), 400, QStringLiteral("2-line-editing.png") });
    steps.push_back({ QStringLiteral("history: up arrow recalls the command"), [&] { demo.key(Qt::Key_Up); },
        QString(), 400, QStringLiteral("3-history.png") });
    steps.push_back({ QStringLiteral("top"),
        [&] {
            // Ctrl+U is sent with an explicit text, which clears the command that the Up arrow
            // recalled before "top -d 1" is typed.
            demo.key(Qt::Key_U, Qt::ControlModifier, QStringLiteral("\x15"));
            demo.type(QStringLiteral("top -d 1"));
            demo.enter();
        },
        QStringLiteral("PID"), 1500, QStringLiteral("4-top.png") });
    steps.push_back(
        { QStringLiteral("quit top"), [&] { demo.type(QStringLiteral("q")); }, QString(), 500, {} });
    steps.push_back({ QStringLiteral("less"),
        [&] {
            demo.type(QStringLiteral("less /etc/services"));
            demo.enter();
        },
        QStringLiteral("services"), 700, QStringLiteral("5-less.png") });
    steps.push_back({ QStringLiteral("less: search and page down"),
        [&] {
            demo.type(QStringLiteral("/http"));
            demo.enter();
            demo.key(Qt::Key_PageDown);
        },
        QString(), 700, QStringLiteral("6-less-search.png") });
    steps.push_back({ QStringLiteral("quit less"), [&] { demo.type(QStringLiteral("q")); }, QString(), 600,
        QStringLiteral("7-after-less.png") });
    steps.push_back({ QStringLiteral("exit"),
        [&] {
            demo.type(QStringLiteral("exit"));
            demo.enter();
        },
        QString(), 300, {} });
    // The steps are copied into the lambda, and the demo starts 500 ms after the event loop
    // begins. app.exec() returns once next() finds no steps left and calls quit().
    QTimer::singleShot(500, &demo, [&demo, steps] { demo.run(steps); });
    return app.exec();
}
