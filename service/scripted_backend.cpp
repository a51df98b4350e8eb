/*
 * A backend that answers AI requests from JSON script files instead of a model. Each answer first
 * looks in the folder's queue.json for a step keyed by target and page, consumes it and rewrites
 * the file. Otherwise it reads the best-matching answer file for the target. A queued step can
 * delay, drop the connection, force a status, raw body or envelope, or fall back to the files.
 * Malformed scripts raise ScriptError with a message naming the file and field, and the built-in
 * demo folder lives in Qt resources with no queue.
 */
#include "service/scripted_backend.h"

#include "io_utils.h"
#include "naming.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// The demo answers are a resource of this static library; it has to be brought in by name.
static void initDemoAnswers()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this helper sits at file
    // scope.
    Q_INIT_RESOURCE(demo);
}

namespace Velmora::Service {

namespace {

// 600000 ms is ten minutes, the longest delay a script may ask for.
constexpr qint64 kMaxDelayMs = 600'000;

[[noreturn]] void fail(const QString& message)
{
    throw ScriptError(message.toStdString());
}

/// Only names that cannot leave the folder are used to pick a file.
bool isSafeKey(const QString& key)
{
    // Allows letters, digits, underscore and dash only, so no "/" or ".." can reach a file path;
    // an empty key also fails, since at least one character is required.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,100}$"));
    return pattern.match(key).hasMatch();
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

Json parseScript(const QByteArray& bytes, const QString& name)
{
    try {
        return parseJson(bytes);
    } catch (const JsonError& e) {
        fail(QStringLiteral("The scripted answer file %1 is not valid: %2")
                 .arg(name, QString::fromUtf8(e.what())));
    }
}

qint64 delayOf(const Json& object, const QString& name)
{
    const Json* value = JsonRead::find(object, "delayMs");
    if (!value)
        return 0;
    // A fractional or negative value, or one above ten minutes, is an error rather than being
    // clamped. For example, 1500 waits 1.5 seconds.
    if (!value->is_number_integer() || value->get<qint64>() < 0 || value->get<qint64>() > kMaxDelayMs)
        fail(QStringLiteral("In %1, \"delayMs\" must be a whole number of milliseconds from 0 to %2.")
                 .arg(name)
                 .arg(kMaxDelayMs));
    return value->get<qint64>();
}

/// A page title as one line of plain text.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        // Control characters such as newlines and tabs become spaces one for one, so the title
        // keeps its length.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

/// A double-quoted literal that Dart and JavaScript both read as the text: JSON's escapes,
/// plus "$", which Dart would otherwise take for interpolation.
QString literal(const QString& text)
{
    // "$" is escaped after JSON encoding, so a title containing "$5" comes out with "\$5" inside
    // the quotes.
    return dumpJsonText(Json(toStd(text))).replace(QLatin1Char('$'), QStringLiteral("\\$"));
}

void substitute(Json& value, const QList<std::pair<QString, QString>>& replacements)
{
    if (value.is_string()) {
        QString text = toQ(value.get_ref<const std::string&>());
        // Strings without "{{" are returned untouched, which skips the round trip through QString.
        if (!text.contains(QStringLiteral("{{")))
            return;
        for (const auto& [placeholder, replacement] : replacements)
            text.replace(placeholder, replacement);
        value = toStd(text);
    } else if (value.is_array() || value.is_object()) {
        for (Json& child : value)
            substitute(child, replacements);
    }
}

AiUsage estimatedUsage(qint64 requestBytes, const Json& data)
{
    AiUsage usage;
    // Roughly four bytes per token, rounded up: a 10-byte request counts as (10 + 3) / 4 = 3
    // prompt tokens.
    usage.promptTokens = (requestBytes + 3) / 4;
    usage.completionTokens = (dumpJson(data).size() + 3) / 4;
    return usage;
}

AiUsage usageFrom(const Json& usage)
{
    AiUsage result;
    // Any count that is missing is taken as 0.
    result.promptTokens = JsonRead::integer(usage, "promptTokens").value_or(0);
    result.completionTokens = JsonRead::integer(usage, "completionTokens").value_or(0);
    result.cacheReadTokens = JsonRead::integer(usage, "cacheReadTokens").value_or(0);
    result.cacheWriteTokens = JsonRead::integer(usage, "cacheWriteTokens").value_or(0);
    return result;
}

} // namespace

ScriptedBackend::ScriptedBackend(const QString& folder, Delay delay)
    : m_folder(folder)
    , m_delay(std::move(delay))
{ }

QString ScriptedBackend::demoFolder()
{
    // A function-local static runs the resource registration once, on the first call, even when
    // several threads call it.
    static const bool initialised = (initDemoAnswers(), true);
    Q_UNUSED(initialised)
    return QStringLiteral(":/velmora-service/demo");
}

QString ScriptedBackend::name() const
{
    return QStringLiteral("scripted");
}

QString ScriptedBackend::description() const
{
    return m_folder == demoFolder()
        ? QStringLiteral("scripted, the built-in demo answers")
        : QStringLiteral("scripted, answers from %1").arg(QDir::toNativeSeparators(m_folder));
}

std::optional<Json> ScriptedBackend::takeQueuedStep(const QString& target, const QString& pageId)
{
    // Paths starting with ":" are Qt resources, which cannot be written, so a queue there could
    // never be consumed.
    if (m_folder.startsWith(QLatin1Char(':')))
        return std::nullopt; // built-in answers have no queue
    const QString path = QDir(m_folder).filePath(QStringLiteral("queue.json"));
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    Json queue = parseScript(*bytes, QStringLiteral("queue.json"));
    if (!queue.is_object())
        fail(QStringLiteral("The scripted answer file queue.json must hold an object of step lists."));

    // The page-specific list is tried before the target-wide one; a missing or empty list falls
    // through to the next key.
    QStringList keys;
    if (!pageId.isEmpty())
        keys.append(target + QLatin1Char('/') + pageId);
    keys.append(target);
    for (const QString& key : keys) {
        const auto it = queue.find(toStd(key));
        if (it == queue.end())
            continue;
        if (!it->is_array())
            fail(QStringLiteral("In queue.json, \"%1\" must be a list of steps.").arg(key));
        if (it->empty())
            continue;
        // The step is copied before the queue changes, so the returned step keeps its original
        // "repeat" value.
        Json step = it->front();
        if (!step.is_object())
            fail(QStringLiteral("In queue.json, every step of \"%1\" must be an object.").arg(key));
        // "repeat": n plays the step for the next n requests.
        qint64 repeat = 1;
        if (const Json* times = JsonRead::find(step, "repeat")) {
            if (!times->is_number_integer() || times->get<qint64>() < 1 || times->get<qint64>() > 1000)
                fail(QStringLiteral("In queue.json, \"repeat\" must be a whole number from 1 to 1000."));
            repeat = times->get<qint64>();
        }
        // Counts down in the file. Example: a step with "repeat": 3 is returned now and stays in
        // the queue with "repeat": 2. It is removed only on the call that finds a count of 1.
        if (repeat > 1)
            it->front()["repeat"] = repeat - 1;
        else
            it->erase(it->begin());
        // An emptied list is removed from the object, and an emptied object deletes the file, so a
        // fully consumed queue leaves no file behind.
        if (it->empty())
            queue.erase(it);
        try {
            if (queue.empty())
                QFile::remove(path);
            else
                writeBytesAtomically(path, dumpJson(queue, 2));
        } catch (const IoException& e) {
            fail(QString::fromUtf8(e.what()));
        }
        return step;
    }
    return std::nullopt;
}

AiReply ScriptedBackend::answerFromFiles(const AiRequest& request, qint64* delayMs)
{
    QStringList candidates;
    const QString databaseType = JsonRead::text(request.body, "databaseType");
    // Candidates are tried in this order: target/pageId.json, then target/databaseType.json, then
    // target.json. Keys that fail isSafeKey, including empty ones, are skipped.
    for (const QString& key : { request.pageId, databaseType }) {
        if (isSafeKey(key))
            candidates.append(request.target + QLatin1Char('/') + key + QStringLiteral(".json"));
    }
    candidates.append(request.target + QStringLiteral(".json"));

    for (const QString& name : std::as_const(candidates)) {
        // A missing or unreadable file moves on to the next candidate; a file that exists but is
        // invalid is an error, not a reason to try the next one.
        const std::optional<QByteArray> bytes = readFile(QDir(m_folder).filePath(name));
        if (!bytes)
            continue;
        const Json script = parseScript(*bytes, name);
        const Json* data = JsonRead::find(script, "data");
        if (!data || !data->is_object())
            fail(QStringLiteral("The scripted answer file %1 has no \"data\" object.").arg(name));
        AiReply reply;
        reply.data = *data;
        // Placeholders are filled only for requests with a page id; the title falls back to the
        // page id.
        if (!request.pageId.isEmpty()) {
            const Json* page = JsonRead::find(request.body, "page");
            const QString title = oneLine(JsonRead::text(*page, "title", request.pageId));
            // Each string is rewritten by these pairs in the order listed.
            substitute(*reply.data,
                { { QStringLiteral("{{PAGE_ID}}"), request.pageId },
                    { QStringLiteral("{{PAGE_CLASS}}"), pascalCase(request.pageId) },
                    { QStringLiteral("{{PAGE_TITLE_LITERAL}}"), literal(title) },
                    { QStringLiteral("{{PAGE_TITLE}}"), title } });
        }
        reply.message = JsonRead::text(script, "message");
        reply.model = JsonRead::text(script, "model", QStringLiteral("scripted"));
        reply.promptVersion = JsonRead::integer(script, "promptVersion").value_or(1);
        const Json* usage = JsonRead::find(script, "usage");
        // Usage written in the script wins; otherwise it is estimated from the request size and
        // the serialized data.
        reply.usage = usage && usage->is_object() ? usageFrom(*usage)
                                                  : estimatedUsage(request.bodyBytes, *reply.data);
        // The file's delayMs is read only when the caller passes a pointer; the queued fallback
        // passes none, so there the file's delay is ignored.
        if (delayMs)
            *delayMs = delayOf(script, name);
        return reply;
    }
    // No candidate file exists: the error names target.json as the file to add.
    fail(QStringLiteral("The scripted answers have no answer for \"%1\": add %1.json to the scripts folder.")
             .arg(request.target));
}

QCoro::Task<AiReply> ScriptedBackend::answer(AiRequest request)
{
    const std::optional<Json> step = takeQueuedStep(request.target, request.pageId);
    if (!step) {
        qint64 wait = 0;
        // The delay is awaited after the answer is built, so a script error is raised at once
        // rather than after the wait.
        AiReply reply = answerFromFiles(request, &wait);
        if (wait > 0)
            co_await m_delay(std::chrono::milliseconds(wait));
        co_return reply;
    }

    const QString name = QStringLiteral("queue.json");
    // A step's delay comes before any of its other effects, so it also delays drops and status
    // errors.
    if (const qint64 wait = delayOf(*step, name); wait > 0)
        co_await m_delay(std::chrono::milliseconds(wait));

    AiReply reply;
    // A "drop" of false or null means no drop; true or "reset" resets the connection, and "close"
    // closes it.
    if (const Json* drop = JsonRead::find(*step, "drop"); drop && !drop->is_null() && *drop != false) {
        if (*drop == true || *drop == "reset")
            reply.drop = HttpResponse::Drop::Reset;
        else if (*drop == "close")
            reply.drop = HttpResponse::Drop::Close;
        else
            fail(QStringLiteral("In queue.json, \"drop\" must be \"reset\" or \"close\"."));
        co_return reply;
    }
    // The status only replaces the reply's default; the step's later fields still apply on top of
    // it.
    if (const Json* status = JsonRead::find(*step, "status")) {
        if (!status->is_number_integer() || !isKnownStatus(status->get<int>()))
            fail(QStringLiteral("In queue.json, \"status\" must be an HTTP status the service knows (such as "
                                "200, 401, 502)."));
        reply.status = status->get<int>();
    }
    reply.message = JsonRead::text(*step, "message");
    // A raw body ends the step; its content type defaults to whatever the reply already carries.
    if (const Json* body = JsonRead::find(*step, "body")) {
        if (!body->is_string())
            fail(QStringLiteral("In queue.json, \"body\" must be a string."));
        reply.rawBody = QByteArray::fromStdString(body->get<std::string>());
        reply.rawContentType
            = JsonRead::text(*step, "contentType", QString::fromLatin1(reply.rawContentType)).toUtf8();
        co_return reply;
    }
    if (const Json* envelope = JsonRead::find(*step, "envelope")) {
        reply.envelope = *envelope;
        co_return reply;
    }
    // A non-200 status with no body or envelope returns only the status and message; data and
    // files are used only for 200.
    if (reply.status != 200)
        co_return reply;
    if (const Json* data = JsonRead::find(*step, "data")) {
        if (!data->is_object())
            fail(QStringLiteral("In queue.json, \"data\" must be an object."));
        reply.data = *data;
        reply.model = QStringLiteral("scripted");
        reply.promptVersion = 1;
        reply.usage = estimatedUsage(request.bodyBytes, *data);
        co_return reply;
    }
    // A step with none of these falls back to the files, keeps its own message if it has one, and
    // takes no delay from the files.
    AiReply fromFiles = answerFromFiles(request);
    if (!reply.message.isEmpty())
        fromFiles.message = reply.message;
    co_return fromFiles;
}

} // namespace Velmora::Service
