#pragma once

#include "core/delay.h"
#include "models/project.h"
#include "services/account/service_transport.h"
#include "services/ai/ai_records.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Velmora {

/// The studio's one client of the AI endpoints. Each operation turns a project and a request
/// into a JSON body, posts it to `v1/ai/<target>` with the session's bearer token, retries
/// transient failures, unwraps the envelope and reads the answer into a result record, or
/// throws AiException. Every call, successful or not, hands one AiCallRecord to the record sink
/// before it returns or throws.
///
/// Operations read their arguments before their first wait, so callers may pass temporaries.
/// Calls in flight keep what they need alive: destroying the client does not cut them short
/// (`cancel` does), so a record sink must guard its own lifetime.
class AiClient {
public:
    /// The current session token, empty when signed out; asked once per call.
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using RecordSink = std::function<void(const AiCallRecord&)>;

    static constexpr int kMaxAttempts = 4;
    static constexpr int kSeedRowsPerTable = 8;

    struct Options {
        QString baseUrl; // empty: the built-in service address
        TokenProvider token; // empty: the stored session token, read afresh for every call
        RecordSink sink; // empty: records are dropped
        Delay delay; // empty: real waits
        std::optional<ServiceTimeouts> timeouts; // none: connect 20 s, send 60 s, receive 480 s
    };

    static ServiceTimeouts defaultTimeouts();

    explicit AiClient(Options options = {});
    ~AiClient();
    AiClient(const AiClient&) = delete;
    AiClient& operator=(const AiClient&) = delete;

    QString baseUrl() const;

    /// The facts about the project that most targets start from.
    static Json appContext(const VelmoraProject& project);

    QCoro::Task<PlanResult> appPlan(const VelmoraProject& project);
    QCoro::Task<AppChangeResult> appChange(const VelmoraProject& project, const QString& instruction);
    QCoro::Task<SchemaResult> schema(const QString& conceptText, DbType databaseType,
        const QList<TableInfo>& tables, const QString& instruction);
    QCoro::Task<PageEditResult> pageEdit(const VelmoraProject& project, const PageSpec& page,
        const QList<CodeFile>& files, const QString& instruction,
        std::optional<SignInLayout> signInLayout = std::nullopt,
        std::optional<AuthOptions> authOptions = std::nullopt);
    QCoro::Task<PageSuggestResult> pageSuggest(const VelmoraProject& project, const PageSpec& page,
        const QStringList& avoid, const QList<CodeFile>& files);
    QCoro::Task<PageCodeResult> pageCode(const VelmoraProject& project, const PageSpec& page);
    /// `existingIds`: per table, the ids already in the database; `onlyTables`: none for all.
    QCoro::Task<SeedResult> seedData(const VelmoraProject& project,
        const QMap<QString, QStringList>& existingIds,
        const std::optional<QStringList>& onlyTables = std::nullopt);
    QCoro::Task<BuildFixResult> buildFix(
        const VelmoraProject& project, const QList<CodeFile>& files, const QString& log);

    /// The common call: posts `body` to `v1/ai/<target>` and gives the answer's `data` object.
    /// `logTarget` is what the call record names as the call's subject.
    QCoro::Task<Json> _call(const QString& target, Json body, const QString& logTarget = {});

    /// Ends the calls in flight; they fail without further attempts.
    void cancel();

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};

} // namespace Velmora
