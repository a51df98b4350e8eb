/*
 * Runs flutter analyze on the app and a Node import of the API's route index, then parses their
 * combined output into problems, affected files and a short log. Both tools start together and are
 * awaited in turn. A stop throws, a tool that could not start throws with a sentence, and
 * timeouts, crashes or missing folders become notes appended to the log. A Parser walks the output
 * line by line, keeping views into it to avoid copies. It matches analyzer lines, compiler errors,
 * failed route loads and API stack frames, and maps each path to an app/ or api/ project path. A
 * final pass removes redundant placeless problems, fills empty messages and cuts the log to its
 * tail.
 */
#include "services/build_errors.h"

#include "core/off_thread.h"
#include "core/process_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <deque>
#include <vector>

namespace Velmora {

namespace {

/// The terminal's colour and cursor sequences removed: ESC "[" [0-9;?]* [ -/]* [@-~].
/// The line without escapes, written into `out` (whose room is reused from line to line).
void removeEscapes(QStringView line, QString& out)
{
    // resize(0) keeps the buffer's capacity, so the same scratch string is reused from line to
    // line without reallocating.
    out.resize(0);
    out.reserve(line.size());
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        const QChar c = line[i];
        // Only an ESC "[" sequence is removed: parameter characters, then intermediate bytes, then
        // one final byte. For example, ESC [ 3 1 m goes as a whole.
        if (c == QChar(0x1B) && i + 1 < n && line[i + 1] == QLatin1Char('[')) {
            qsizetype j = i + 2;
            while (j < n
                && ((line[j] >= QLatin1Char('0') && line[j] <= QLatin1Char('9'))
                    || line[j] == QLatin1Char(';') || line[j] == QLatin1Char('?')))
                ++j;
            while (j < n && line[j].unicode() >= 0x20 && line[j].unicode() <= 0x2F)
                ++j;
            // Without a final byte the sequence is incomplete. The ESC itself is then copied as
            // text and scanning resumes at the next character.
            if (j < n && line[j].unicode() >= 0x40 && line[j].unicode() <= 0x7E) {
                i = j + 1;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
}

QStringView rightTrimmed(QStringView text)
{
    qsizetype end = text.size();
    // Uses QChar::isSpace, so a trailing tab or a lone carriage return is cut as well.
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.first(end);
}

bool startsWithWord(QStringView trimmedStart, QLatin1StringView word)
{
    return trimmedStart.startsWith(word, Qt::CaseInsensitive);
}

QStringView leftTrimmed(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    return text.sliced(start);
}

QString slashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

/// A problem's de-duplication key: file, line and message, as views into text the parser keeps.
struct ProblemKey {
    QStringView file;
    int line = -1;
    QStringView message;
    bool operator==(const ProblemKey&) const = default;
};

size_t qHash(const ProblemKey& key, size_t seed = 0)
{
    // Hashes the viewed text, so views of equal text in different buffers make equal keys.
    return qHashMulti(seed, key.file, key.line, key.message);
}

/// One pass over the lines. Every text a set holds is a view into the output, into a problem's
/// message, into a path kept once, or into a logged line kept with its escapes removed; a line
/// is copied only when it is remembered and does not stand in the output as it is.
struct Parser {
    QString appFolder; // "/"-separated, ending in "/"; empty when not known
    // The whole tool output. lasting() uses its address range to tell which views need no copy.
    QStringView output;
    BuildErrors result;
    std::deque<QString> kept; // texts views point into that are not in the output
    QString scratch; // the current line without escapes
    QString nextScratch; // a following line without escapes
    QSet<ProblemKey> keys;
    QSet<QStringView> files;
    QHash<QStringView, QString> appPaths; // analyzer path as written -> project path
    // API path as written -> api/ project path.
    QHash<QStringView, QString> apiPaths;
    // Logged lines in first-seen order; logged holds the same views for de-duplication.
    std::vector<QStringView> logLines;
    QSet<QStringView> logged;
    // The first Node error message seen. It is used for route problems that have no message of
    // their own.
    QString nodeMessage;
    bool haveNodeMessage = false;

    /// A view of the text that lasts as long as the parser.
    QStringView lasting(QStringView text)
    {
        // An empty view or one inside the output is returned as is. Anything else, such as a
        // cleaned line in scratch, is copied into kept, whose deque storage keeps earlier strings
        // in place as it grows.
        if (text.isEmpty()
            || (text.data() >= output.data() && text.data() + text.size() <= output.data() + output.size()))
            return text;
        kept.push_back(text.toString());
        return kept.back();
    }

    void log(QStringView line)
    {
        const QStringView trimmed = rightTrimmed(line);
        // Each line is logged once, compared with trailing spaces cut.
        if (trimmed.isEmpty() || logged.contains(trimmed))
            return;
        const QStringView stored = lasting(trimmed);
        logged.insert(stored);
        logLines.push_back(stored);
    }

    void addFile(const QString& file)
    {
        // Both de-duplicates files and keeps result.files in first-seen order.
        if (files.contains(file))
            return;
        files.insert(file);
        result.files.append(file);
    }

    void addProblem(QStringView message, const QString& file, std::optional<int> line,
        std::optional<int> column, bool isError)
    {
        // Placeless problems use line -1 in the key. A file can thus hold one message-less
        // placeless problem beside any number of located ones.
        if (keys.contains(ProblemKey { file, line.value_or(-1), message }))
            return;
        result.problems.append({ message.toString(), file, line, column, isError });
        // The message's text stays where it is when the list grows.
        keys.insert(ProblemKey { file, line.value_or(-1), result.problems.last().message });
    }

    const QString& appFile(QStringView captured)
    {
        auto known = appPaths.constFind(captured);
        if (known != appPaths.cend())
            return *known;
        // Example with appFolder /w/app/: /w/app/lib/main.dart becomes lib/main.dart, then
        // app/lib/main.dart. A relative lib/x.dart also ends as app/lib/x.dart.
        QString path = slashes(captured.toString());
        if (!appFolder.isEmpty() && path.startsWith(appFolder))
            path = path.mid(appFolder.size());
        // Searching from index 1 keeps a path that already starts with lib/ whole. Folders before
        // a later lib/ are cut, e.g. pkg/foo/lib/a.dart becomes lib/a.dart.
        const qsizetype lib = path.indexOf(QLatin1String("lib/"), 1);
        if (lib > 0)
            path = path.mid(lib);
        if (!path.startsWith(QLatin1String("app/")))
            path.prepend(QLatin1String("app/"));
        return *appPaths.insert(lasting(captured), path);
    }

    const QString& apiFile(QStringView captured, bool route)
    {
        auto known = apiPaths.constFind(captured);
        if (known != apiPaths.cend())
            return *known;
        QString path = slashes(captured.toString());
        // A route path not rooted at src/ is taken as relative to src/routes. So users.js becomes
        // api/src/routes/users.js, while src/db.js becomes api/src/db.js.
        if (route && !path.startsWith(QLatin1String("src/")))
            path.prepend(QLatin1String("src/routes/"));
        path.prepend(QLatin1String("api/"));
        return *apiPaths.insert(lasting(captured), path);
    }

    static std::optional<int> number(QStringView digits)
    {
        bool ok = false;
        const int value = digits.toInt(&ok);
        // Text that does not parse gives none rather than 0.
        return ok ? std::optional<int>(value) : std::nullopt;
    }

    void takeNodeMessage(QStringView line)
    {
        static const QRegularExpression message(QStringLiteral("^\\s*(\\w*Error\\b.*)$"));
        // Only the first matching line is kept. The contains test skips the regex on most lines.
        if (haveNodeMessage || !line.contains(QLatin1String("Error")))
            return;
        const QRegularExpressionMatch match = message.match(line);
        if (match.hasMatch()) {
            nodeMessage = match.captured(1).trimmed();
            haveNodeMessage = true;
        }
    }

    static bool namesAFailure(QStringView line)
    {
        static const QRegularExpression words(QStringLiteral(
            "\\b(?:Error|error|Exception|Cannot find module|SyntaxError|TypeError|ReferenceError)\\b"));
        // Cheap prefilter: every word the regex names contains "rror", "Exception" or "Cannot find
        // module".
        if (!line.contains(QLatin1String("rror")) && !line.contains(QLatin1String("Exception"))
            && !line.contains(QLatin1String("Cannot find module")))
            return false;
        return words.match(line).hasMatch();
    }

    /// The line with its escapes removed, in `buffer` when it had any (valid until the next
    /// line is cleaned into it).
    static QStringView clean(QStringView line, QString& buffer)
    {
        // A line without ESC stays a view into the output, so no copy is made.
        if (!line.contains(QChar(0x1B)))
            return line;
        removeEscapes(line, buffer);
        return buffer;
    }

    /// Handles one line (colours removed); rule 3 logs the next two of `lines` as well.
    void handle(QStringView line, const std::vector<QStringView>& lines, size_t index)
    {
        static const QRegularExpression analyzer(
            QStringLiteral("^\\s*(error|warning|info)\\s+[-\\x{2022}]\\s+(.+?)\\s+[-\\x{2022}]\\s+(\\S+?\\."
                           "dart):(\\d+):(\\d+)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression compiler(
            QStringLiteral("^(\\S+?\\.dart):(\\d+):(\\d+):\\s*Error:\\s*(.*)$"));
        static const QRegularExpression route(QStringLiteral("^\\[routes\\] (\\S+\\.js) failed to load"));
        static const QRegularExpression imported(
            QStringLiteral("imported from \\S*?[\\\\/]api[\\\\/](src[\\\\/]\\S+?\\.js)"));
        static const QRegularExpression stack(
            QStringLiteral("([A-Za-z]:)?[^\\s()]*?[\\\\/]api[\\\\/](src[\\\\/][^\\s():]+?\\.js):(\\d+)"));

        const QStringView start = leftTrimmed(line);
        // The startsWith tests are a cheap filter before the analyzer regex, which expects kind,
        // message and file:line:column separated by dashes or bullets.
        if (startsWithWord(start, QLatin1StringView("error"))
            || startsWithWord(start, QLatin1StringView("warning"))
            || startsWithWord(start, QLatin1StringView("info"))) {
            const QRegularExpressionMatch match = analyzer.match(line);
            if (match.hasMatch()) {
                const QStringView kind = match.capturedView(1);
                // Info lines are dropped entirely. Warnings become problems but add no file and
                // are not logged.
                if (kind.compare(QLatin1String("info"), Qt::CaseInsensitive) == 0)
                    return;
                const bool isError = kind.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0;
                const QString& file = appFile(match.capturedView(3));
                addProblem(match.capturedView(2), file, number(match.capturedView(4)),
                    number(match.capturedView(5)), isError);
                if (isError) {
                    addFile(file);
                    log(line);
                }
                return;
            }
        }

        const QStringView trimmed = rightTrimmed(start);
        // Matches path.dart:line:col: Error: message on the trimmed line.
        if (trimmed.contains(QLatin1String(".dart:")) && trimmed.contains(QLatin1String("Error:"))) {
            const QRegularExpressionMatch match = compiler.match(trimmed);
            if (match.hasMatch()) {
                const QString& file = appFile(match.capturedView(1));
                addProblem(match.capturedView(4), file, number(match.capturedView(2)),
                    number(match.capturedView(3)), true);
                addFile(file);
                log(line);
                // The next two lines are logged too. They are cleaned into nextScratch so scratch,
                // which may hold the current line, stays intact.
                for (size_t next = index + 1; next < lines.size() && next <= index + 2; ++next)
                    log(clean(lines[next], nextScratch));
                return;
            }
        }

        QRegularExpressionMatch routeMatch;
        if (trimmed.startsWith(QLatin1String("[routes] ")))
            routeMatch = route.match(trimmed);
        // If no routes line matched, an "imported from" line naming an api src file is tried; its
        // capture is already rooted at src/.
        if (!routeMatch.hasMatch() && line.contains(QLatin1String("imported from ")))
            routeMatch = imported.match(line);
        if (routeMatch.hasMatch()) {
            const QString& file = apiFile(routeMatch.capturedView(1), true);
            // A failing route file gets one placeless problem, only the first time it is seen.
            // finish fills in its message.
            if (!files.contains(file)) {
                addFile(file);
                addProblem(QStringView(), file, std::nullopt, std::nullopt, true);
            }
            takeNodeMessage(line);
            log(line);
            return;
        }

        // Stack frames into api src files become located problems. Frames from node_modules and
        // the route index, which check imports directly, are skipped.
        if (line.contains(QLatin1String("api/")) || line.contains(QLatin1String("api\\"))) {
            const QRegularExpressionMatch match = stack.match(line);
            if (match.hasMatch() && !line.contains(QLatin1String("node_modules"))) {
                const QString& file = apiFile(match.capturedView(2), false);
                if (!file.endsWith(QLatin1String("src/routes/index.js"))) {
                    addProblem(QStringView(), file, number(match.capturedView(3)), std::nullopt, true);
                    addFile(file);
                    log(line);
                    return;
                }
            }
        }
        // Any other line may still supply the Node error message, and is logged if it names a
        // failure.
        takeNodeMessage(line);
        if (namesAFailure(line))
            log(line);
    }

    void finish()
    {
        QSet<QString> placed;
        for (const Problem& problem : std::as_const(result.problems)) {
            if (problem.line)
                placed.insert(problem.file);
        }
        result.problems.removeIf(
            [&placed](const Problem& problem) { return !problem.line && placed.contains(problem.file); });
        // Empty messages come from route loads and stack frames. They take the first Node error
        // message, or a fixed sentence when none was seen.
        const QString fallback = haveNodeMessage && !nodeMessage.isEmpty()
            ? nodeMessage
            : QStringLiteral("This route fails to load in Node.");
        for (Problem& problem : result.problems) {
            if (problem.message.isEmpty())
                problem.message = fallback;
        }
        // Only the lines that end up in the last characters of the log are joined.
        size_t first = logLines.size();
        // Starts at -1 because n lines need n-1 newlines. The walk stops once the tail reaches
        // kLogLimit, so right() below cuts into at most the first line kept.
        qsizetype length = -1;
        while (first > 0 && length < BuildErrors::kLogLimit) {
            --first;
            length += logLines[first].size() + 1;
        }
        QString log;
        log.reserve(std::max<qsizetype>(length, 0));
        for (size_t i = first; i < logLines.size(); ++i) {
            if (i > first)
                log.append(QLatin1Char('\n'));
            log.append(logLines[i]);
        }
        if (log.size() > BuildErrors::kLogLimit)
            log = log.right(BuildErrors::kLogLimit);
        result.log = std::move(log);
    }
};

QString durationText(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    // Whole minutes are used only from two minutes up. Otherwise seconds are rounded up with a
    // floor of one: 90000 ms gives 90 seconds, 1500 ms gives 2 seconds, 0 gives 1 second.
    if (ms >= 120000 && ms % 60000 == 0)
        return QStringLiteral("%1 minutes").arg(ms / 60000);
    const qint64 seconds = std::max<qint64>(1, (ms + 999) / 1000);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

/// The sentence for a tool that could not be started.
[[noreturn]] void cannotStart(const QString& tool, const ProcessResult& result)
{
    // A runner error containing "was not found" is reported as the tool missing from PATH.
    if (result.errorString.contains(QLatin1String("was not found")))
        throw std::runtime_error(QStringLiteral("%1 was not found on PATH.").arg(tool).toStdString());
    throw std::runtime_error(
        QStringLiteral("%1 could not be started: %2").arg(tool, result.errorString).toStdString());
}

ProcessOptions toolOptions(const QString& folder, ProcessStopper* stopper, std::chrono::milliseconds timeout)
{
    ProcessOptions options;
    options.workingDirectory = folder;
    options.newSession = true;
    options.timeout = timeout;
    options.stopper = stopper;
    return options;
}

QString text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

BuildErrors BuildErrors::parse(const QString& output, const QString& appFolder)
{
    Parser parser;
    if (!appFolder.isEmpty()) {
        parser.appFolder = slashes(QDir::cleanPath(appFolder));
        if (!parser.appFolder.endsWith(QLatin1Char('/')))
            parser.appFolder.append(QLatin1Char('/'));
    }
    // Lines end at "\n"; a "\r" before it goes with it, a lone "\r" stays in its line.
    std::vector<QStringView> lines;
    // Example: "a\r\nb" gives lines a and b. Text ending in "\n" yields a final empty line,
    // because the loop still runs when from equals the size.
    const QStringView all(output);
    qsizetype from = 0;
    while (from <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = all.size();
        QStringView line = all.sliced(from, end - from);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.push_back(line);
        from = end + 1;
    }
    // Set before handling so lasting() can tell which views lie in the output.
    parser.output = all;
    for (size_t i = 0; i < lines.size(); ++i)
        parser.handle(Parser::clean(lines[i], parser.scratch), lines, i);
    parser.finish();
    return std::move(parser.result);
}

QCoro::Task<BuildErrors> BuildErrors::check(QString apiFolder, QString appFolder, ProcessStopper* stopper,
    std::chrono::milliseconds analyzeTimeout, std::chrono::milliseconds nodeTimeout)
{
    const QPointer<ProcessStopper> guard(stopper);
    QStringList notes;
    // Both run at once; each task starts at once and is awaited in turn.
    std::optional<QCoro::Task<ProcessResult>> analyze;
    std::optional<QCoro::Task<ProcessResult>> load;
    const bool haveApp = QFileInfo(appFolder).isDir();
    const bool haveApi = QFileInfo(apiFolder).isDir();
    if (haveApp)
        analyze.emplace(
            runProcess(QStringLiteral("flutter"), { QStringLiteral("analyze"), QStringLiteral("--no-pub") },
                toolOptions(appFolder, stopper, analyzeTimeout)));
    else
        notes << QStringLiteral("The app folder is missing, so flutter analyze could not run.");
    if (haveApi)
        load.emplace(runProcess(QStringLiteral("node"),
            { QStringLiteral("--input-type=module"), QStringLiteral("-e"),
                QStringLiteral("await import('./src/routes/index.js'); process.exit(0)") },
            toolOptions(apiFolder, stopper, nodeTimeout)));
    else
        notes << QStringLiteral("The API folder is missing, so its routes could not be loaded in Node.");

    ProcessResult analyzed;
    ProcessResult loaded;
    if (analyze)
        analyzed = co_await std::move(*analyze);
    if (load)
        loaded = co_await std::move(*load);
    // A stop from either tool ends the check before any output is parsed, and it is checked before
    // a failed start.
    if ((analyze && analyzed.stopped) || (load && loaded.stopped))
        throw std::runtime_error("The check was stopped.");
    if (analyze && !analyzed.started)
        cannotStart(QStringLiteral("flutter"), analyzed);
    if (load && !loaded.started)
        cannotStart(QStringLiteral("node"), loaded);

    QString output;
    if (analyze) {
        // Analyzer output is always parsed, stdout then stderr. Node output is added only when the
        // import failed, timed out or crashed, so a clean load adds nothing.
        output = text(analyzed.standardOutput) + QLatin1Char('\n') + text(analyzed.standardError);
        if (analyzed.timedOut)
            notes << QStringLiteral("flutter analyze did not finish in %1 and was stopped.")
                         .arg(durationText(analyzeTimeout));
        else if (analyzed.crashed)
            notes << QStringLiteral("flutter analyze crashed before it finished.");
    }
    if (load) {
        if (loaded.timedOut || loaded.crashed || loaded.exitCode != 0)
            output += QLatin1Char('\n') + text(loaded.standardOutput) + QLatin1Char('\n')
                + text(loaded.standardError);
        if (loaded.timedOut)
            notes << QStringLiteral("node did not finish loading the API routes in %1 and was stopped.")
                         .arg(durationText(nodeTimeout));
        else if (loaded.crashed)
            notes << QStringLiteral("node crashed while loading the API routes.");
    }

    // Captures by value so the work can run on another thread. Notes go after the parsed log, and
    // the whole is cut back to its last kLogLimit characters.
    auto work = [output = std::move(output), appFolder, notes] {
        BuildErrors result = parse(output, appFolder);
        if (!notes.isEmpty()) {
            QString log = result.log;
            if (!log.isEmpty())
                log.append(QLatin1Char('\n'));
            log.append(notes.join(QLatin1Char('\n')));
            result.log = log.size() > kLogLimit ? log.right(kLogLimit) : log;
        }
        return result;
    };
    // Parsing runs through offThread, and the coroutine resumes with its result.
    co_return co_await offThread(std::move(work));
}

} // namespace Velmora
