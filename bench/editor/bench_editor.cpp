// The code editor on a 10,000-line JavaScript file, against a bare QsciScintilla with the same
// lexer and settings:
//   open:      from making the widget to its first painted frame (the studio's editor also
//              starts its language server, which runs on after the frame);
//   keystroke: from a key press at line 9,000 to the next painted frame, typed at a steady 40 ms
//              a key (the "." in the phrase brings up the completion list), by three editors in
//              turns, a phrase each, so the machine's other work falls on all alike: the bare one,
//              the studio's connected to its language server (the real TypeScript language server,
//              installed by the studio's own path into XDG_DATA_HOME, or with --stand-in the tests'
//              stand-in server), and the studio's with its server disposed.
//
//     bench_editor [--rounds N] [--keys N] [--stand-in SCRIPT]
//
// Prints the medians, the 99th percentiles and the ratios.

#include "editors/code_editor.h"
#include "services/language_servers/language_servers.h"
#include "themes/app_theme.h"
#include "themes/studio_palette.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Velmora;

namespace {

constexpr int kLines = 10'000;
constexpr int kTypingLine = 9'000;
constexpr int kKeyIntervalMs = 40;

QString javascriptFile()
{
    QString text;
    text.reserve(kLines * 40);
    text += QStringLiteral("import { Router } from 'express';\nimport { pool } from '../db.js';\n\n");
    int line = 3;
    for (int route = 0; line < kLines; ++route) {
        const QString name = QStringLiteral("item%1").arg(route);
        const QString block = QStringLiteral(
            "// Lists the %1 rows of one owner, newest first.\n"
            "export async function list_%1(req, res) {\n"
            "  const owner = Number(req.params.owner ?? 0);\n"
            "  const { rows } = await pool.query('SELECT * FROM %1 WHERE owner = $1', [owner]);\n"
            "  const total = rows.reduce((sum, row) => sum + (row.amount || 0), 0);\n"
            "  res.json({ items: rows.map((row) => ({ ...row, label: `#${row.id}` })), total });\n"
            "}\n"
            "\n")
                                  .arg(name);
        text += block;
        line += 8;
    }
    return text;
}

QFont editorFont()
{
    QFont font = AppTheme::monospaceFont(CodeEditor::kFontSize);
    font.setFamily(QFontInfo(font).family());
    font.setPointSizeF(CodeEditor::kFontSize * 72.0 / 96.0);
    return font;
}

/// The same component with the same lexer and settings, and nothing of the studio's.
QsciScintilla* bareEditor(const QString& text)
{
    auto* editor = new QsciScintilla;
    editor->setUtf8(true);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setWrapMode(QsciScintilla::WrapWord);
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginLineNumbers(0, true);
    editor->setMarginWidth(1, 0);
    editor->setTabWidth(2);
    editor->setIndentationsUseTabs(false);
    editor->setAutoIndent(true);
    editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    editor->setScrollWidthTracking(true);
    editor->setScrollWidth(1);
    auto* lexer = new QsciLexerJavaScript(editor);
    lexer->setDefaultFont(editorFont());
    lexer->setFont(editorFont(), -1);
    editor->setLexer(lexer);
    editor->setMarginsFont(editorFont());
    editor->setText(text);
    editor->setMarginWidth(0, QString::number(editor->lines() * 10));
    return editor;
}

/// Waits for the next paint of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    /// Runs the event loop until the widget paints; false after 5 s without one.
    bool waitForPaint()
    {
        m_painted = false;
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!m_painted)
            loop.exec();
        m_loop = nullptr;
        return m_painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            m_painted = true;
            if (m_loop)
                QTimer::singleShot(0, m_loop, &QEventLoop::quit);
        }
        return false;
    }

private:
    QWidget* m_widget;
    QEventLoop* m_loop = nullptr;
    bool m_painted = false;
};

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    const qsizetype at = std::min(values.size() - 1, qsizetype(std::ceil(p * double(values.size())) - 1));
    return values[std::max<qsizetype>(at, 0)];
}

/// From making the editor to its first painted frame.
double openOnce(const std::function<QsciScintilla*()>& make)
{
    QElapsedTimer clock;
    clock.start();
    QsciScintilla* editor = make();
    QWidget* top = editor->window();
    PaintWatch watch(editor->viewport());
    top->resize(780, 580);
    top->show();
    watch.waitForPaint();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    delete top;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

const QString kTyped = QStringLiteral("let total = [1, 2].length + sum; ");

/// An editor typed into at line 9,000, its caret kept between turns.
struct Typist {
    QsciScintilla* editor;
    QList<double> times;
    int typed = 0;
    std::unique_ptr<PaintWatch> watch {};

    void prepare()
    {
        editor->setCursorPosition(kTypingLine - 1, 2);
        editor->ensureLineVisible(kTypingLine - 1);
        watch = std::make_unique<PaintWatch>(editor->viewport());
    }

    /// Key press to painted frame, for one phrase.
    void typePhrase()
    {
        editor->activateWindow();
        editor->setFocus();
        pause(kKeyIntervalMs);
        for (const QChar c : kTyped) {
            QElapsedTimer clock;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
            QApplication::sendEvent(editor, &release);
            if (!watch->waitForPaint())
                std::fprintf(stderr, "no frame after key %d\n", typed);
            times.append(double(clock.nsecsElapsed()) / 1e6);
            ++typed;
            pause(kKeyIntervalMs);
        }
    }
};

void installStandIn(const QString& script)
{
    const QString folder = LanguageServers::typescriptFolder();
    const QString package = folder + QStringLiteral("/node_modules/typescript-language-server");
    QDir().mkpath(package);
    QFile manifest(package + QStringLiteral("/package.json"));
    manifest.open(QIODevice::WriteOnly | QIODevice::Truncate);
    manifest.write(
        QJsonDocument(QJsonObject { { QStringLiteral("bin"), QFileInfo(script).absoluteFilePath() } })
            .toJson());
    manifest.close();
    QFile::remove(folder + QStringLiteral("/package-lock.json"));
    QFile::copy(QStringLiteral(":/language_servers/typescript/package-lock.json"),
        folder + QStringLiteral("/package-lock.json"));
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_editor"));
    int rounds = 11;
    int keys = 300;
    QString standIn;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--keys"))
            keys = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--stand-in"))
            standIn = args[i + 1];
    }
    if (!standIn.isEmpty())
        installStandIn(standIn);

    QTemporaryDir project;
    QDir(project.path()).mkpath(QStringLiteral("api/src/routes"));
    QFile manifest(project.filePath(QStringLiteral("api/package.json")));
    manifest.open(QIODevice::WriteOnly);
    manifest.write("{ \"type\": \"module\" }\n");
    manifest.close();
    const QString path = project.filePath(QStringLiteral("api/src/routes/big.js"));
    const QString text = javascriptFile();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    file.close();

    // The server's first start (an install, when there is none yet) is not what is measured.
    {
        CodeEditorPane warm;
        warm.editor()->openFile(path, QStringLiteral("const a = 1;\n"));
        QElapsedTimer waited;
        waited.start();
        while (
            warm.editor()->serverStatus() == CodeEditor::ServerStatus::starting && waited.elapsed() < 600'000)
            pause(50);
        std::printf("server: %s%s%s\n", standIn.isEmpty() ? "typescript-language-server" : "stand-in",
            warm.editor()->serverStatus() == CodeEditor::ServerStatus::on ? ", on" : ", not on: ",
            qPrintable(warm.editor()->serverMessage()));
        if (warm.editor()->serverStatus() != CodeEditor::ServerStatus::on)
            return 1;
    }

    const auto makeBare = [&text] { return bareEditor(text); };
    const auto makeStudio = [&text, &path] {
        auto* pane = new CodeEditorPane;
        pane->editor()->openFile(path, text);
        return static_cast<QsciScintilla*>(pane->editor());
    };
    // One of each first, so fonts and the lexer's tables are loaded for both.
    openOnce(makeBare);
    openOnce(makeStudio);
    pause(500);
    QList<double> bareOpen;
    QList<double> studioOpen;
    for (int i = 0; i < rounds; ++i) {
        bareOpen.append(openOnce(makeBare));
        studioOpen.append(openOnce(makeStudio));
        pause(200);
    }
    std::printf("open to first frame (median of %d): bare %.2f ms, studio %.2f ms, ratio %.2fx\n", rounds,
        median(bareOpen), median(studioOpen), median(studioOpen) / median(bareOpen));

    // The three editors type in turns, a phrase each, so the machine's other work falls on all
    // alike: the bare one, the studio's with its server, the studio's with its server disposed.
    QsciScintilla* bare = bareEditor(text);
    bare->resize(780, 580);
    bare->show();
    CodeEditorPane pane;
    pane.resize(780, 580);
    pane.show();
    pane.editor()->openFile(path, text);
    CodeEditorPane alone;
    alone.resize(780, 580);
    alone.show();
    alone.editor()->openFile(path, text);
    alone.editor()->dispose();
    QElapsedTimer waited;
    waited.start();
    while (pane.editor()->serverStatus() == CodeEditor::ServerStatus::starting && waited.elapsed() < 60'000)
        pause(50);
    if (pane.editor()->serverStatus() != CodeEditor::ServerStatus::on) {
        std::printf("the server did not connect: %s\n", qPrintable(pane.editor()->serverMessage()));
        return 1;
    }
    pause(3000); // the server's first diagnostics of the big file
    Typist typists[] = { { bare, {} }, { pane.editor(), {} }, { alone.editor(), {} } };
    for (Typist& typist : typists)
        typist.prepare();
    while (typists[0].typed < keys) {
        for (Typist& typist : typists)
            typist.typePhrase();
    }
    const QList<double>& bareKeys = typists[0].times;
    const QList<double>& studioKeys = typists[1].times;
    const QList<double>& aloneKeys = typists[2].times;
    std::printf("keystroke to frame at line %d (%lld keys each, in turns):\n"
                "  bare:               median %.2f ms, p99 %.2f ms, max %.2f ms\n"
                "  studio with server: median %.2f ms, p99 %.2f ms, max %.2f ms; median ratio %.2fx\n"
                "  studio, no server:  median %.2f ms, p99 %.2f ms, max %.2f ms; median ratio %.2fx\n",
        kTypingLine, static_cast<long long>(bareKeys.size()), median(bareKeys), percentile(bareKeys, 0.99),
        *std::max_element(bareKeys.begin(), bareKeys.end()), median(studioKeys), percentile(studioKeys, 0.99),
        *std::max_element(studioKeys.begin(), studioKeys.end()), median(studioKeys) / median(bareKeys),
        median(aloneKeys), percentile(aloneKeys, 0.99), *std::max_element(aloneKeys.begin(), aloneKeys.end()),
        median(aloneKeys) / median(bareKeys));
    delete bare;
    return 0;
}
