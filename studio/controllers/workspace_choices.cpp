/*
 * Turns a choice about a list page's paging and features, the sign-in layout or the authentication
 * options into either an AI edit of written code or a stored setting. Each change method checks
 * whether the affected page is already generated. If so, it builds an instruction listing only
 * what differs between the old and new settings, and passes it to editPage together with the new
 * setting. If not, the setting is kept in the project and saved, to be built later.
 * changeAuthOptions may first add missing account columns to the database table and restart a
 * running API.
 */
#include "controllers/workspace_controller.h"
#include "core/toasts.h"

#include <QPointer>

// Choices that rebuild written code: a list page's paging and features, the sign-in layout and
// the sign-in options. A written page gets them as an AI edit to review; one not written yet
// keeps them for when it is.
namespace Velmora {

namespace {

QString bulleted(const QString& heading, const QStringList& lines)
{
    // Example: heading H with lines a and b gives H, then "- a", then "- b", each on its own line.
    // No lines give the heading followed by a lone newline.
    QStringList items;
    for (const QString& line : lines)
        items.append(QStringLiteral("- ") + line);
    return heading + QLatin1Char('\n') + items.join(QLatin1Char('\n'));
}

/// "email or username": the modes' labels in lower case.
QString modesText(const EnumSet<LoginWith>& modes)
{
    QStringList labels;
    for (LoginWith mode : modes.values())
        labels.append(enumLabel(mode).toLower());
    return labels.join(QStringLiteral(" or "));
}

} // namespace

void WorkspaceController::_keepListChoice(const QString& pageId, const ListChoice& choice)
{
    // An unknown page id stores nothing, yet the revision is still bumped.
    if (PageSpec* page = m_project.pageById(pageId)) {
        page->paging = choice.paging;
        page->listFeatures = choice.features;
    }
    bumpRevision();
}

void WorkspaceController::_keepSignInLayout(SignInLayout layout)
{
    m_project.signInLayout = layout;
    bumpRevision();
}

QCoro::Task<> WorkspaceController::_keepAuthOptions(AuthOptions options)
{
    m_project.authOptions = options;
    bumpRevision();
    // Before the base app exists there are no auth files to write, so only the setting is kept.
    if (!m_project.scaffolded)
        co_return;
    QPointer<WorkspaceController> alive(this);
    // The auth files are written first, then the router is rewritten from the same project state.
    co_await _writeAuthFiles();
    if (alive)
        co_await m_appFiles->rewriteRouter(m_project);
}

std::optional<QString> WorkspaceController::listFeaturesInstruction(
    const PageSpec& page, const ListChoice& choice)
{
    QStringList lines;
    if (page.paging != choice.paging)
        lines.append(QStringLiteral("Paging: switch from ") + enumLabel(page.paging) + QStringLiteral(" to ")
            + enumLabel(choice.paging) + QStringLiteral(". ") + enumDescription(choice.paging));
    // Every feature value is compared in both directions. Example: before {A}, choice {B} gives
    // "Add B: <description of B>" and "Remove A.".
    for (ListFeature feature : enumValues<ListFeature>()) {
        const bool now = choice.features.contains(feature);
        const bool before = page.listFeatures.contains(feature);
        if (now && !before)
            lines.append(QStringLiteral("Add ") + enumLabel(feature) + QStringLiteral(": ")
                + enumDescription(feature));
        else if (before && !now)
            lines.append(QStringLiteral("Remove ") + enumLabel(feature) + QLatin1Char('.'));
    }
    // With nothing different, no edit is made and changeListFeatures returns without saving.
    if (lines.isEmpty())
        return std::nullopt;
    return bulleted(
        QStringLiteral("Change the list features of this list page as below, following the list feature "
                       "notes in the page description. Build the list from PagedList and the other parts "
                       "of package:app/core/lists.dart if it does not use them yet, and change the API "
                       "route where a feature needs it. Keep everything else the page does."),
        lines);
}

QCoro::Task<> WorkspaceController::changeListFeatures(QString pageId, ListChoice choice)
{
    const PageSpec* page = m_project.pageById(pageId);
    if (!page)
        co_return;
    // A generated page gets an AI edit that carries the choice in the edit's first slot. A page
    // not yet written only stores the choice.
    if (page->status == PageStatus::generated) {
        if (isBusy()) {
            Toasts::info(QStringLiteral("Please wait: ") + busy());
            co_return;
        }
        const std::optional<QString> instruction = listFeaturesInstruction(*page, choice);
        if (!instruction)
            co_return;
        _say(ConversationId::page(pageId), QStringLiteral("Change the list features"), true);
        co_await editPage(pageId, *instruction, false, { choice, std::nullopt, std::nullopt });
        co_return;
    }
    _keepListChoice(pageId, choice);
    QPointer<WorkspaceController> alive(this);
    co_await _save();
    if (alive)
        Toasts::success(QStringLiteral("List features saved. They are built when the page is written."));
}

QString WorkspaceController::signInLayoutInstruction(SignInLayout layout)
{
    return QStringLiteral("Rebuild the sign-in screens in the ") + enumLabel(layout)
        + QStringLiteral(
            " layout, following the SIGN-IN LAYOUT recipe given with this page exactly; drop whatever of "
            "the old layout does not belong to it. Keep the flow as it is: the same routes, fields, "
            "validation, API calls and wording. Change the API only if the new layout needs it.");
}

QCoro::Task<> WorkspaceController::changeSignInLayout(SignInLayout layout)
{
    // Picking the current layout does nothing, not even a save.
    if (m_project.signInLayout == layout)
        co_return;
    const PageSpec* signIn = m_project.signIn ? &*m_project.signIn : nullptr;
    // The layout is rebuilt by AI only for a generated sign-in page in a scaffolded project. In
    // every other case it is stored for later.
    if (signIn && m_project.scaffolded && signIn->status == PageStatus::generated) {
        if (isBusy()) {
            Toasts::info(QStringLiteral("Please wait: ") + busy());
            co_return;
        }
        const QString id = signIn->id;
        _say(ConversationId::page(id), QStringLiteral("Change the sign-in layout to ") + enumLabel(layout),
            true);
        co_await editPage(id, signInLayoutInstruction(layout), false, { std::nullopt, layout, std::nullopt });
        co_return;
    }
    _keepSignInLayout(layout);
    QPointer<WorkspaceController> alive(this);
    co_await _save();
    if (alive)
        Toasts::success(
            QStringLiteral("Sign-in layout saved. It is built when the sign-in screens are written."));
}

QString WorkspaceController::authOptionsInstruction(const AuthOptions& old, const AuthOptions& now)
{
    QStringList lines;
    if (old.loginWith != now.loginWith)
        lines.append(QStringLiteral("Sign-in: people now sign in with their ") + modesText(now.loginWith)
            + QStringLiteral(" (was: ") + modesText(old.loginWith)
            + QStringLiteral(
                "). Registration asks for what the options list under \"registration asks for\"."));
    if (now.forgotPassword && !old.forgotPassword)
        lines.append(QStringLiteral("Add Forgot password."));
    if (!now.forgotPassword && old.forgotPassword)
        lines.append(QStringLiteral("Remove Forgot password, its screens and its routes."));
    if (now.otpLogin && !old.otpLogin)
        lines.append(QStringLiteral("Add signing in with a one-time code."));
    if (!now.otpLogin && old.otpLogin)
        lines.append(QStringLiteral("Remove signing in with a one-time code, its screens and its routes."));
    return bulleted(
        QStringLiteral("Change the authentication screens and their API to the AUTHENTICATION OPTIONS "
                       "given with this page, following them exactly. Keep the layout, the look, the "
                       "wording and everything else the flow does."),
        lines);
}

QCoro::Task<> WorkspaceController::changeAuthOptions(AuthOptions options, bool photo)
{
    // Refused while busy, before any column or option changes.
    if (isBusy()) {
        Toasts::info(QStringLiteral("Please wait: ") + busy());
        co_return;
    }
    QPointer<WorkspaceController> alive(this);
    QList<QPair<QString, QString>> columns;
    QStringList unique;
    bool photoAdded = false;
    // Without auth info no columns are considered, and the flow goes straight on to the options.
    if (m_project.auth) {
        const AuthInfo& auth = *m_project.auth;
        const struct {
            LoginWith mode;
            const QString& column;
            const char* name;
            const char* type;
        } identifiers[] = {
            { LoginWith::email, auth.emailColumn, "email", "VARCHAR(255)" },
            { LoginWith::username, auth.usernameColumn, "username", "VARCHAR(50)" },
            { LoginWith::phone, auth.phoneColumn, "phone", "VARCHAR(32)" },
        };
        // A chosen login mode gets a column only when the table has none for it. Identifier
        // columns are made unique; the photo column is not. Example: email and phone chosen,
        // emailColumn set, phoneColumn empty gives one column, phone VARCHAR(32), marked unique.
        for (const auto& identifier : identifiers) {
            if (options.loginWith.contains(identifier.mode) && identifier.column.isEmpty()) {
                columns.append(
                    { QString::fromLatin1(identifier.name), QString::fromLatin1(identifier.type) });
                unique.append(QString::fromLatin1(identifier.name));
            }
        }
        if (photo && auth.photoColumn.isEmpty()) {
            columns.append({ QStringLiteral("photo"), QStringLiteral("VARCHAR(255)") });
            photoAdded = true;
        }
    }
    if (!columns.isEmpty()) {
        const QString table = m_project.auth->table;
        bool added = false;
        Action add = [this, columns, unique, &added]() -> QCoro::Task<> {
            QPointer<WorkspaceController> alive(this);
            const bool wasRunning = apiRunning();
            added = co_await _addAccountColumns(columns, unique);
            // The API is restarted only if it was running before and the columns were actually
            // added.
            if (alive && added && wasRunning) {
                co_await stopApi();
                if (alive)
                    co_await runApi();
            }
        };
        const bool ran = co_await _guard(QStringLiteral("Adding columns to ") + table, add);
        // A busy workspace, an exception or a failed ALTER ends the flow before the options are
        // touched.
        if (!alive || !ran || !added)
            co_return;
    }
    // With the options unchanged, only the column work was wanted.
    if (options == m_project.authOptions) {
        if (photoAdded && m_project.auth)
            Toasts::success(QStringLiteral("Added a photo column to ") + m_project.auth->table);
        co_return;
    }
    const AuthOptions old = m_project.authOptions;
    const PageSpec* signIn = m_project.signIn ? &*m_project.signIn : nullptr;
    // The AI edit happens only when the screens differ and the sign-in page is generated in a
    // scaffolded project. m_appFiles must also not report the sign-in as default. Otherwise the
    // options are stored directly.
    if (options.screensDiffer(old) && signIn && m_project.scaffolded
        && signIn->status == PageStatus::generated && !m_appFiles->signInIsDefault(m_project)) {
        const QString id = signIn->id;
        _say(ConversationId::page(id), QStringLiteral("Change the authentication options"), true);
        co_await editPage(
            id, authOptionsInstruction(old, options), false, { std::nullopt, std::nullopt, options });
        co_return;
    }
    Action keep = [this, options]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        co_await _keepAuthOptions(options);
        if (alive)
            co_await _save();
    };
    if (!co_await _guard(QStringLiteral("Saving the authentication options"), keep) || !alive)
        co_return;
    // A project with no sign-in page counts as built.
    const bool built = !m_project.signIn || m_project.signIn->status == PageStatus::generated;
    Toasts::success(built
            ? QStringLiteral("Authentication options saved")
            : QStringLiteral("Authentication options saved. They are built when the authentication "
                             "screens are written."));
    if (m_project.scaffolded)
        co_await afterCodeChange();
}

QCoro::Task<bool> WorkspaceController::_addAccountColumns(
    QList<QPair<QString, QString>> columns, QStringList unique)
{
    // Having nothing to add counts as success, so the caller carries on.
    if (!m_project.auth || columns.isEmpty())
        co_return true;
    const QString table = m_project.auth->table;
    std::unique_ptr<DatabaseClient> client = db();
    QStringList statements;
    // Example: table users and column (phone, VARCHAR(32)) in unique gives ALTER TABLE <users> ADD
    // COLUMN <phone> VARCHAR(32) NULL UNIQUE, with the names quoted by the client.
    for (const auto& [name, type] : columns) {
        QString statement = QStringLiteral("ALTER TABLE ") + client->quote(table)
            + QStringLiteral(" ADD COLUMN ") + client->quote(name) + QLatin1Char(' ') + type
            + QStringLiteral(" NULL");
        if (unique.contains(name))
            statement += QStringLiteral(" UNIQUE");
        statements.append(statement);
    }
    QPointer<WorkspaceController> alive(this);
    const ScriptResult result = co_await client->runStatements(statements, false);
    if (!alive)
        co_return false;
    // The outcome is recorded and the schema re-read before any failure is checked, so the schema
    // is refreshed even when a statement failed.
    m_schemaDraft.setLastApply(result);
    co_await _readSchema();
    if (!alive)
        co_return false;
    if (const StatementResult* failure = result.failure()) {
        Toasts::error(QStringLiteral("The ") + table + QStringLiteral(" table was not changed"),
            failure->error.value_or(QString()));
        co_return false;
    }
    // The revision is bumped only when every statement succeeded.
    bumpRevision();
    co_return true;
}

} // namespace Velmora
