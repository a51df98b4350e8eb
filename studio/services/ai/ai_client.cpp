/*
 * Builds a JSON body for each AI operation from the project, sends it through one static
 * coroutine, and turns the answer's data object into a result record or an AiException. The
 * client's state lives in a Shared block. Each call takes its own shared_ptr to that block, so
 * transport, token provider, sink and delay outlive the client while a call runs. Unanswered sends
 * and 502/503/504 answers are retried with linearly growing waits. cancel raises a counter that
 * each call samples once at its start; a change seen at a check ends the call. Every outcome
 * produces one AiCallRecord for the sink before the call returns or throws.
 */
#include "services/ai/ai_client.h"

#include "services/account/session_token.h"

#include <QElapsedTimer>

namespace Velmora {

using namespace std::chrono_literals;

namespace {

// Base step of the back-off after a send that got no answer: the wait before attempt n+1 is n
// times this, so with kMaxAttempts 4 the waits are 800, 1600 and 2400 ms.
constexpr std::chrono::milliseconds kTransportWait = 800ms;
// Base step after a gateway status: waits of 1500, 3000 and 4500 ms come before the second, third
// and fourth attempts.
constexpr std::chrono::milliseconds kGatewayWait = 1500ms;

// Only these statuses are retried. Any other answered status, including 500, ends the loop at
// once.
bool isGatewayError(int status)
{
    return status == 502 || status == 503 || status == 504;
}

Json filesJson(const QList<CodeFile>& files)
{
    Json list = Json::array();
    for (const CodeFile& file : files)
        list.push_back(file.toJson());
    return list;
}

// The options' own JSON plus a registerWith list of login mode names, which the project derives
// from these options.
Json authOptionsJson(const VelmoraProject& project, const AuthOptions& options)
{
    Json json = options.toJson();
    Json registerWith = Json::array();
    for (LoginWith mode : project.registerWithFor(options))
        registerWith.push_back(toStd(enumName(mode)));
    json["registerWith"] = std::move(registerWith);
    return json;
}

Json tablesJson(const QList<TableInfo>& tables)
{
    Json list = Json::array();
    for (const TableInfo& table : tables)
        list.push_back(table.toJson());
    return list;
}

// Gives 0 for a null or non-object usage, and for a key that JsonRead::integer yields no value
// for. So an unanswered call records zero tokens.
qint64 usageCount(const Json* usage, std::string_view key)
{
    return usage && usage->is_object() ? JsonRead::integer(*usage, key).value_or(0) : 0;
}

} // namespace

// Shared by the client and every call in flight. Each coroutine holds its own shared_ptr to it, so
// destroying the client does not free what a running call uses.
struct AiClient::Shared {
    explicit Shared(ServiceTransport::Options options)
        : transport(std::move(options))
    { }

    ServiceTransport transport;
    TokenProvider token;
    RecordSink sink;
    Delay delay;
    quint64 cancels = 0; // bumped by cancel; a call that sees it change stops retrying

    // Static and handed the shared_ptr by value, so the coroutine frame owns a reference for its
    // whole run rather than a this pointer.
    static QCoro::Task<Json> call(std::shared_ptr<Shared> self, QString target, Json body, QString logTarget);
};

ServiceTimeouts AiClient::defaultTimeouts()
{
    // In order: connect, send, receive.
    return { 20s, 60s, 480s };
}

AiClient::AiClient(Options options)
    : d(std::make_shared<Shared>(
        ServiceTransport::Options { options.baseUrl, options.timeouts.value_or(defaultTimeouts()), false }))
{
    // An empty provider falls back to one that reads the stored session token each time it is
    // awaited. A later sign-in is therefore picked up by the next call.
    d->token = options.token ? std::move(options.token) : TokenProvider([] { return SessionToken::read(); });
    d->sink = std::move(options.sink);
    d->delay = options.delay ? std::move(options.delay) : realDelay();
}

AiClient::~AiClient() = default;

QString AiClient::baseUrl() const
{
    return d->transport.baseUrl();
}

void AiClient::cancel()
{
    // Raised before cancelAll, so any call that resumes from the cancellation already compares
    // against the new count.
    ++d->cancels;
    d->transport.cancelAll();
}

// Base of most request bodies. A project without auth sends auth as JSON null, and an unset
// sign-in layout is sent as centered.
Json AiClient::appContext(const VelmoraProject& project)
{
    Json context = Json::object();
    context["concept"] = toStd(project.conceptText);
    context["databaseType"] = toStd(enumName(project.db.type));
    context["tables"] = tablesJson(project.tables);
    context["auth"] = project.auth ? project.auth->toJson() : Json(nullptr);
    context["roles"] = toJson(project.roles);
    Json pages = Json::array();
    for (const PageSpec* page : project.codePages())
        pages.push_back(page->toJson());
    context["pages"] = std::move(pages);
    context["signInLayout"] = toStd(enumName(project.signInLayout.value_or(SignInLayout::centered)));
    context["authOptions"] = authOptionsJson(project, project.authOptions);
    return context;
}

QCoro::Task<PlanResult> AiClient::appPlan(const VelmoraProject& project)
{
    // The plan request starts from the app context minus pages, roles and sign-in layout, the
    // fields PlanResult carries back.
    Json body = appContext(project);
    body.erase("pages");
    body.erase("roles");
    body.erase("signInLayout");
    // Copied before the first co_await so the name survives the suspension. It fills appName when
    // the answer lacks one.
    const QString projectName = project.name;
    const Json data = co_await _call(QStringLiteral("app-plan"), std::move(body));
    co_return PlanResult::fromData(data, projectName);
}

QCoro::Task<AppChangeResult> AiClient::appChange(const VelmoraProject& project, const QString& instruction)
{
    Json body = appContext(project);
    body["instruction"] = toStd(instruction);
    const Json data = co_await _call(QStringLiteral("app-change"), std::move(body));
    co_return AppChangeResult::fromData(data);
}

QCoro::Task<SchemaResult> AiClient::schema(const QString& conceptText, DbType databaseType,
    const QList<TableInfo>& tables, const QString& instruction)
{
    Json body = Json::object();
    body["concept"] = toStd(conceptText);
    body["databaseType"] = toStd(enumName(databaseType));
    if (!tables.isEmpty())
        body["tables"] = tablesJson(tables);
    if (!instruction.isEmpty())
        body["instruction"] = toStd(instruction);
    const Json data = co_await _call(QStringLiteral("schema"), std::move(body));
    co_return SchemaResult::fromData(data);
}

QCoro::Task<PageEditResult> AiClient::pageEdit(const VelmoraProject& project, const PageSpec& page,
    const QList<CodeFile>& files, const QString& instruction, std::optional<SignInLayout> signInLayout,
    std::optional<AuthOptions> authOptions)
{
    Json body = appContext(project);
    // These overrides replace the project's own sign-in layout and auth options in the body only
    // when given.
    if (signInLayout)
        body["signInLayout"] = toStd(enumName(*signInLayout));
    if (authOptions)
        body["authOptions"] = authOptionsJson(project, *authOptions);
    body["page"] = page.toJson();
    body["files"] = filesJson(files);
    body["instruction"] = toStd(instruction);
    // The page id becomes the call record's target.
    const Json data = co_await _call(QStringLiteral("page-edit"), std::move(body), page.id);
    co_return PageEditResult::fromData(data);
}

QCoro::Task<PageSuggestResult> AiClient::pageSuggest(const VelmoraProject& project, const PageSpec& page,
    const QStringList& avoid, const QList<CodeFile>& files)
{
    Json body = appContext(project);
    body["page"] = page.toJson();
    body["files"] = filesJson(files);
    // Left out entirely when empty, rather than sent as an empty list.
    if (!avoid.isEmpty())
        body["avoid"] = toJson(avoid);
    const Json data = co_await _call(QStringLiteral("page-suggest"), std::move(body), page.id);
    co_return PageSuggestResult::fromData(data);
}

QCoro::Task<PageCodeResult> AiClient::pageCode(const VelmoraProject& project, const PageSpec& page)
{
    Json body = appContext(project);
    body["page"] = page.toJson();
    const Json data = co_await _call(QStringLiteral("page-code"), std::move(body), page.id);
    co_return PageCodeResult::fromData(data);
}

QCoro::Task<SeedResult> AiClient::seedData(const VelmoraProject& project,
    const QMap<QString, QStringList>& existingIds, const std::optional<QStringList>& onlyTables)
{
    Json body = appContext(project);
    // Seeding drops the page list but keeps roles and the rest of the context. Rows per table are
    // fixed by kSeedRowsPerTable.
    body.erase("pages");
    body["rowsPerTable"] = kSeedRowsPerTable;
    if (onlyTables)
        body["onlyTables"] = toJson(*onlyTables);
    // Sent as an object from table name to its id list, and omitted when the map is empty.
    if (!existingIds.isEmpty()) {
        Json ids = Json::object();
        for (auto it = existingIds.constBegin(); it != existingIds.constEnd(); ++it)
            ids[toStd(it.key())] = toJson(it.value());
        body["existingIds"] = std::move(ids);
    }
    const Json data = co_await _call(QStringLiteral("seed-data"), std::move(body));
    co_return SeedResult::fromData(data);
}

QCoro::Task<BuildFixResult> AiClient::buildFix(
    const VelmoraProject& project, const QList<CodeFile>& files, const QString& log)
{
    Json body = appContext(project);
    body["log"] = toStd(log);
    body["files"] = filesJson(files);
    const Json data = co_await _call(QStringLiteral("build-fix"), std::move(body));
    co_return BuildFixResult::fromData(data);
}

QCoro::Task<Json> AiClient::_call(const QString& target, Json body, const QString& logTarget)
{
    // Passes a copy of the shared pointer, which keeps Shared alive until the call ends even if
    // the client is destroyed first.
    return Shared::call(d, target, std::move(body), logTarget);
}

QCoro::Task<Json> AiClient::Shared::call(
    std::shared_ptr<Shared> self, QString target, Json body, QString logTarget)
{
    // The token is awaited once, before the first attempt. Every retry resends the same request
    // with the same token.
    const QString token = co_await self->token();
    // Sampled after the token arrives, so a cancel made while the token was still pending is not
    // seen by this call.
    const quint64 cancels = self->cancels;

    AiCallRecord record;
    record.at = Timestamp::now();
    record.op = target;
    record.target = logTarget;
    QElapsedTimer stopwatch;
    stopwatch.start();

    // Built once and resent unchanged on each attempt.
    const ServiceRequest request = ServiceRequest::post(QStringLiteral("v1/ai/") + target, body, token);
    int attempts = 1;
    int status = 0;
    Json envelope = Json::object();
    Json data;
    std::optional<QString> failure;
    bool unauthorized = false;

    // At most kMaxAttempts sends. Example: three unanswered sends then a 200 end with attempts 4,
    // after waits of 800, 1600 and 2400 ms.
    for (;;) {
        const ServiceReply reply = co_await self->transport.send(request);
        if (!reply.answered()) {
            // Retried only when attempts remain, the reply was not itself cancelled, and no cancel
            // happened since the call began. Otherwise the transport's own failure reason is
            // reported.
            if (attempts < kMaxAttempts && !reply.cancelled() && self->cancels == cancels) {
                co_await self->delay(attempts * kTransportWait);
                ++attempts;
                // A cancel during the wait stops the call, and it is reported as cancelled instead
                // of sending again.
                if (self->cancels == cancels)
                    continue;
                failure = QStringLiteral("Could not reach the Velmora AI service (%1).")
                              .arg(transportFailureName(TransportFailure::cancelled));
                break;
            }
            failure
                = QStringLiteral("Could not reach the Velmora AI service (%1).").arg(reply.failureReason());
            break;
        }

        status = reply.status;
        // On the last attempt a gateway status is not retried. It falls through and is reported
        // with the envelope's message or the status sentence.
        if (isGatewayError(status) && attempts < kMaxAttempts && self->cancels == cancels) {
            co_await self->delay(attempts * kGatewayWait);
            ++attempts;
            if (self->cancels == cancels)
                continue;
            failure = QStringLiteral("Could not reach the Velmora AI service (%1).")
                          .arg(transportFailureName(TransportFailure::cancelled));
            break;
        }

        envelope = reply.envelope();
        const std::optional<QString> said = Envelope::message(envelope);
        // Prefers the service's own message. An absent or empty one becomes a sentence naming the
        // status, e.g. "The AI service answered HTTP 500."
        const QString message = said && !said->isEmpty()
            ? *said
            : QStringLiteral("The AI service answered HTTP %1.").arg(status);
        // A 401 is never retried and sets unauthorized on the exception.
        if (status == 401) {
            failure = message;
            unauthorized = true;
        } else if (status == 200 && Envelope::isSuccess(envelope)) {
            if (const Json* payload = Envelope::data(envelope))
                data = *payload;
            else
                failure = QStringLiteral("The AI service returned no data.");
        } else {
            failure = message;
        }
        break;
    }

    // Filled after the loop for every outcome, so the duration spans all retries and waits. The
    // status is 0 when no answer came.
    record.durationMs = stopwatch.elapsed();
    record.attempts = attempts;
    record.status = status;
    record.ok = !failure;
    // An unanswered call leaves the envelope an empty object, so these are read from that.
    record.requestId = JsonRead::text(envelope, "requestId");
    record.model = JsonRead::text(envelope, "model");
    record.promptVersion = JsonRead::integer(envelope, "promptVersion");
    const Json* usage = JsonRead::find(envelope, "usage");
    record.promptTokens = usageCount(usage, "promptTokens");
    record.completionTokens = usageCount(usage, "completionTokens");
    record.cacheReadTokens = usageCount(usage, "cacheReadTokens");
    record.cacheWriteTokens = usageCount(usage, "cacheWriteTokens");
    record.error = failure.value_or(QString());
    // The record is handed over before the throw below, so failed calls reach the sink too. An
    // empty sink drops it.
    if (self->sink)
        self->sink(record);

    if (failure)
        throw AiException(*failure, unauthorized);
    co_return data;
}

} // namespace Velmora
