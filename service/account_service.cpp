/*
 * Imitates a GitHub or Google sign-in for a browser on the same computer, using identities taken
 * from the service's settings. A client opens the authorize or start route with a state.
 * signInPage stores a pending request under a one-time request id and shows a confirmation page,
 * which posts to confirm. confirm trades that id for a one-time code and redirects to login, which
 * checks the code against the state and redirects to the configured callback with a session token
 * or an error. Pending pages, codes and link tickets sit in hash tables keyed by the digest of
 * their secret; take makes each one single-use and prune drops expired ones before each step.
 */
#include "service/account_service.h"

#include "core/secure_random.h"
#include "service/loopback_peer.h"
#include "service/sign_in_page.h"

#include <algorithm>

namespace Velmora::Service {

namespace {

// Longest state accepted from the query.
constexpr qsizetype kMaxStateLength = 512;

// Tables hold a digest of each secret, so every lookup hashes the presented value first.
QString digest(const QString& secret)
{
    return AccountStore::tokenDigest(secret);
}

// Single-use lookup: the entry is erased before its copy is returned, so a second take of the same
// secret yields nullopt; an empty secret never matches. Expiry is not checked here, so callers
// prune first.
template<typename Table>
auto take(Table& table, const QString& secret) -> std::optional<typename Table::mapped_type>
{
    if (secret.isEmpty())
        return std::nullopt;
    const auto it = table.find(digest(secret));
    if (it == table.end())
        return std::nullopt;
    auto value = *it;
    table.erase(it);
    return value;
}

QString errorText(const QString& code, const QString& description)
{
    // access_denied, which confirm sends on a decline, gets a fixed message; other codes show
    // their description, or the code itself when it has none.
    if (code == QLatin1String("access_denied"))
        return QStringLiteral("the sign-in was declined.");
    return description.isEmpty() ? code : description;
}

bool defaultBrowserCheck(const HttpRequest& request)
{
    // Accepts only loopback requests whose peer port LoopbackPeer says belongs to the same user.
    return request.fromLoopback() && LoopbackPeer::isSameUser(request.peerPort, request.localPort);
}

} // namespace

bool isAcceptableState(const QString& state)
{
    // A state must be 1 to 512 characters from 0x21 to 0x7e: no spaces, control or non-ASCII
    // characters.
    return !state.isEmpty() && state.size() <= kMaxStateLength
        && std::all_of(
            state.begin(), state.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

AccountService::AccountService(
    AccountStore& store, SignInSettings settings, Clock clock, BrowserCheck browserCheck)
    : m_store(store)
    , m_settings(std::move(settings))
    , m_clock(std::move(clock))
    , m_browserCheck(browserCheck ? std::move(browserCheck) : BrowserCheck(defaultBrowserCheck))
{ }

QDateTime AccountService::now() const
{
    // When a clock is set, it decides every expiry time instead of the current UTC time.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void AccountService::addRoutes(Router& router)
{
    // Wraps each synchronous handler in the coroutine task the router expects; the handlers
    // capture this, so the service must outlive the router's use of them.
    const auto sync = [](auto handler) {
        return [handler](HttpRequest request) -> QCoro::Task<HttpResponse> { co_return handler(request); };
    };
    router.add(
        "GET", QStringLiteral("account/profile"), sync([this](const HttpRequest& r) { return profile(r); }));
    router.add("POST", QStringLiteral("auth/link-ticket"),
        sync([this](const HttpRequest& r) { return linkTicket(r); }));
    router.add("GET", QStringLiteral("auth/github/authorize"),
        sync([this](const HttpRequest& r) { return signInPage(r, Identity::Provider::GitHub); }));
    router.add("GET", QStringLiteral("auth/google/start"),
        sync([this](const HttpRequest& r) { return signInPage(r, Identity::Provider::Google); }));
    router.add(
        "POST", QStringLiteral("auth/confirm"), sync([this](const HttpRequest& r) { return confirm(r); }));
    router.add("GET", QStringLiteral("auth/login"), sync([this](const HttpRequest& r) { return login(r); }));
}

Identity AccountService::identity(Identity::Provider provider) const
{
    Identity identity;
    identity.provider = provider;
    // GitHub identities take userName and email from the settings; Google ones use googleEmail as
    // login, or userName@localhost when it is empty, and set no email.
    if (provider == Identity::Provider::GitHub) {
        identity.login = m_settings.userName;
        identity.email = m_settings.email;
    } else {
        identity.login = m_settings.googleEmail.isEmpty() ? m_settings.userName + QStringLiteral("@localhost")
                                                          : m_settings.googleEmail;
    }
    identity.displayName = m_settings.displayName;
    return identity;
}

std::variant<Account, HttpResponse> AccountService::authenticate(const HttpRequest& request)
{
    // A refusal comes back as the variant's response, which callers return unchanged.
    const QString token = request.bearerToken();
    if (token.isEmpty())
        return HttpResponse::failure(401, QStringLiteral("Sign in to Velmora first."));
    std::optional<Account> account = m_store.accountForToken(token);
    if (!account)
        return HttpResponse::failure(
            401, QStringLiteral("Your Velmora session has expired or is not valid. Sign in again."));
    return std::move(*account);
}

HttpResponse AccountService::profile(const HttpRequest& request)
{
    auto authenticated = authenticate(request);
    if (auto* refusal = std::get_if<HttpResponse>(&authenticated))
        return std::move(*refusal);
    const Account& account = std::get<Account>(authenticated);
    Json data { { "userName", toStd(account.userName) }, { "displayName", toStd(account.displayName) },
        { "email", toStd(account.email) },
        { "photo", account.photo ? Json(toStd(*account.photo)) : Json(nullptr) } };
    // The configured GitHub token is added only when set and the account's linked GitHub login
    // matches userName, ignoring case.
    if (!m_settings.githubToken.isEmpty() && account.githubLogin
        && account.githubLogin->compare(m_settings.userName, Qt::CaseInsensitive) == 0)
        data["accessToken"] = toStd(m_settings.githubToken);
    data["github"] = account.githubLogin.has_value();
    data["google"] = account.googleEmail.has_value();
    return HttpResponse::success(data);
}

HttpResponse AccountService::linkTicket(const HttpRequest& request)
{
    auto authenticated = authenticate(request);
    if (auto* refusal = std::get_if<HttpResponse>(&authenticated))
        return std::move(*refusal);
    prune();
    const QString ticket = SecureRandom::hex(24);
    // The ticket lasts kTicketMinutes and expiresIn gives that in seconds.
    m_tickets.insert(
        digest(ticket), { std::get<Account>(authenticated).id, now().addSecs(kTicketMinutes * 60) });
    return HttpResponse::success(Json { { "ticket", toStd(ticket) }, { "expiresIn", kTicketMinutes * 60 } });
}

HttpResponse AccountService::page(int status, const QString& html) const
{
    HttpResponse response = HttpResponse::html(status, html);
    // The policy is built from the callback; framing is forbidden and no Referer header is sent
    // from these pages.
    response.setHeader("Content-Security-Policy", SignInPage::contentSecurityPolicy(m_settings.callback));
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("Referrer-Policy", "no-referrer");
    return response;
}

HttpResponse AccountService::refusedBrowser() const
{
    return page(403,
        SignInPage::notice(QStringLiteral("Sign-in refused"),
            QStringLiteral(
                "This sign-in page only answers a browser on the computer the Velmora service runs on, "
                "used by the person who started the service.")));
}

HttpResponse AccountService::toCallback(const QString& state, const QString& key, const QString& value) const
{
    // The callback's own query and fragment are dropped for one key=value pair plus the state,
    // both percent-encoded, so a callback ending in /cb?x=1 becomes
    // /cb?token=<value>&state=<state>.
    QByteArray location = m_settings.callback.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    location += '?' + key.toLatin1() + '=' + QUrl::toPercentEncoding(value);
    if (!state.isEmpty())
        location += "&state=" + QUrl::toPercentEncoding(state);
    return HttpResponse::redirect(302, location);
}

QString AccountService::issue(QHash<QString, Pending>& table, const Pending& pending, int minutes)
{
    const QString secret = SecureRandom::hex(24);
    // The caller's entry is copied and stamped with an expiry; only the digest is stored, and the
    // plain secret is returned once for the page or redirect.
    Pending entry = pending;
    entry.expiresAt = now().addSecs(minutes * 60);
    table.insert(digest(secret), entry);
    return secret;
}

void AccountService::prune()
{
    const QDateTime current = now();
    // Entries expiring exactly now are removed too.
    m_pages.removeIf([&](const auto& entry) { return entry.value().expiresAt <= current; });
    m_codes.removeIf([&](const auto& entry) { return entry.value().expiresAt <= current; });
    m_tickets.removeIf([&](const auto& entry) { return entry.value().expiresAt <= current; });
}

HttpResponse AccountService::signInPage(const HttpRequest& request, Identity::Provider provider)
{
    // Every browser-facing step repeats the browser check.
    if (!m_browserCheck(request))
        return refusedBrowser();
    prune();
    const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (!isAcceptableState(state)) {
        return page(400,
            SignInPage::notice(QStringLiteral("Sign-in request not valid"),
                QStringLiteral(
                    "The sign-in request has no usable state. Start the sign-in again from Velmora.")));
    }

    Pending pending;
    pending.provider = provider;
    pending.state = state;
    const Identity who = identity(provider);
    QString detail = provider == Identity::Provider::GitHub
        ? QStringLiteral(
            "The Velmora service on this computer signs you in with its local GitHub account %1.")
              .arg(who.login)
        : QStringLiteral(
            "The Velmora service on this computer signs you in with its local Google account %1.")
              .arg(who.login);

    // "<state>~<ticket>": connect this provider to the account that asked for the ticket.
    if (const qsizetype tilde = state.indexOf(QLatin1Char('~')); tilde >= 0) {
        // The ticket is the text after the first '~' and is consumed even if its account is then
        // missing; the whole state, ticket included, is kept and returned to the callback.
        const std::optional<Ticket> ticket = take(m_tickets, state.mid(tilde + 1));
        std::optional<Account> account = ticket ? m_store.account(ticket->accountId) : std::nullopt;
        if (!account)
            return toCallback(state, QStringLiteral("error"),
                QStringLiteral("the request to connect accounts has expired. Try again."));
        pending.linkAccountId = account->id;
        detail = QStringLiteral("This connects %1 (%2) to your Velmora account %3.")
                     .arg(who.providerName(), who.login, account->displayName);
    }
    // The request id is embedded in the confirmation page, which posts it to /auth/confirm.
    const QString requestId = issue(m_pages, pending, kPageMinutes);
    return page(200, SignInPage::confirmation(who.login, detail, requestId, QStringLiteral("/auth/confirm")));
}

HttpResponse AccountService::confirm(const HttpRequest& request)
{
    if (!m_browserCheck(request))
        return refusedBrowser();
    prune();
    // The body is parsed as a URL query; a missing request field gives an empty id, which take
    // rejects.
    const QUrlQuery form(QString::fromUtf8(request.body));
    const std::optional<Pending> pending
        = take(m_pages, form.queryItemValue(QStringLiteral("request"), QUrl::FullyDecoded));
    if (!pending) {
        return page(400,
            SignInPage::notice(QStringLiteral("Sign-in page expired"),
                QStringLiteral("This sign-in page has expired or was already used. Start the sign-in again "
                               "from Velmora.")));
    }
    QByteArray location = "/auth/login?";
    // Only decision=allow issues a code; any other value, or none, redirects with access_denied,
    // which login turns into the declined message.
    if (form.queryItemValue(QStringLiteral("decision")) == QLatin1String("allow"))
        location += "code=" + QUrl::toPercentEncoding(issue(m_codes, *pending, kCodeMinutes));
    else
        location += "error=access_denied";
    // The state comes from the stored request, not the form, so login can match it against the
    // code.
    location += "&state=" + QUrl::toPercentEncoding(pending->state);
    // 303 makes the browser follow the redirect with GET.
    return HttpResponse::redirect(303, location);
}

HttpResponse AccountService::login(const HttpRequest& request)
{
    if (!m_browserCheck(request))
        return refusedBrowser();
    prune();
    const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (!isAcceptableState(state)) {
        return page(400,
            SignInPage::notice(QStringLiteral("Sign-in request not valid"),
                QStringLiteral(
                    "The sign-in link has no usable state. Start the sign-in again from Velmora.")));
    }
    // Errors are handled before any code is looked up, so an error redirect consumes no code.
    const QString error = request.query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        const QString description
            = request.query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        return toCallback(state, QStringLiteral("error"), errorText(error, description));
    }
    const std::optional<Pending> code
        = take(m_codes, request.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
    if (!code)
        return toCallback(state, QStringLiteral("error"),
            QStringLiteral("the sign-in code has expired or was already used. Try again."));
    // The code is consumed before this check, so a code whose state does not match cannot be tried
    // again.
    if (code->state != state)
        return toCallback(state, QStringLiteral("error"),
            QStringLiteral("the sign-in code belongs to another request. Try again."));
    try {
        const Identity who = identity(code->provider);
        // Without a ticket the identity signs in; with one it is linked to the ticket's account.
        // An AccountError's message is passed to the callback as the error.
        const Account account
            = code->linkAccountId.isEmpty() ? m_store.signIn(who) : m_store.link(code->linkAccountId, who);
        return toCallback(state, QStringLiteral("token"), m_store.openSession(account.id));
    } catch (const AccountError& e) {
        return toCallback(state, QStringLiteral("error"), QString::fromUtf8(e.what()));
    }
}

} // namespace Velmora::Service
