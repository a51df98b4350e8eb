/*
 * The sign-in screen: two provider buttons, a cancel button and an error label, all drawn from the
 * session's busy, provider and error values. Session signals only schedule a refresh, which sets
 * every widget from those values at once. A click runs a coroutine that asks the session to sign
 * in and, on success, replaces the stack with "/projects". With a null session the page still
 * builds, with both sign-in buttons disabled.
 */
#include "pages/login_page.h"

#include "controllers/session_controller.h"
#include "core/toasts.h"
#include "navigation.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QLabel>
#include <QPushButton>

#include <exception>

namespace Velmora {

using namespace Layouting;

// m_session may be null; each use below checks it.
LoginPage::LoginPage(SessionController* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_gitHub(makeButton(QStringLiteral("Sign in with GitHub"), QStringLiteral("filled")))
    , m_google(makeButton(QStringLiteral("Sign in with Google")))
    , m_cancel(makeButton(QStringLiteral("Cancel"), QStringLiteral("text")))
    , m_error(makeLabel(QString(), QStringLiteral("error")))
{
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);

    auto* title = makeLabel(QStringLiteral("Velmora"), QStringLiteral("title"));
    auto* lead
        = makeLabel(QStringLiteral("Describe an app. Get a Flutter app and a Node.js API, as code you own."),
            QStringLiteral("soft"));
    lead->setWordWrap(true);
    lead->setAlignment(Qt::AlignHCenter);
    m_gitHub->setObjectName(QStringLiteral("signInWithGitHub"));
    m_google->setObjectName(QStringLiteral("signInWithGoogle"));
    m_cancel->setObjectName(QStringLiteral("cancelSignIn"));
    m_error->setObjectName(QStringLiteral("signInError"));
    // Only the two sign-in buttons get the taller height; cancel stays a text button.
    for (QPushButton* button : { m_gitHub, m_google })
        button->setMinimumHeight(40);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignHCenter);
    // Selectable so the error text can be copied.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* card = new StudioCard;
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumWidth(460);
    card->setPadding(36);
    Column {
        aligned(new AppLogo(64), Qt::AlignHCenter),
        Space { 18 },
        aligned(title, Qt::AlignHCenter),
        Space { 8 },
        lead,
        Space { 28 },
        m_gitHub,
        Space { 10 },
        m_google,
        Space { 6 },
        aligned(m_cancel, Qt::AlignHCenter),
        Space { 6 },
        m_error,
    }
        .attachTo(card);
    // One stretch above and two below place the card above the middle, and the row's side
    // stretches centre it within its 460-pixel limit.
    Column {
        Stretch {},
        Row { Stretch {}, stretched(card, 100), Stretch {} },
        Stretch { 2 },
    }
        .margins(24)
        .attachTo(this);

    // GitHub passes false and Google true, matching signIn's `google` flag.
    connect(m_gitHub, &QPushButton::clicked, this, [this] { signIn(false); });
    connect(m_google, &QPushButton::clicked, this, [this] { signIn(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->cancelSignIn();
    });
    // Without a session nothing is connected, so the page stays as the first refresh draws it.
    if (m_session) {
        for (auto signal : { &SessionController::busyChanged, &SessionController::providerChanged,
                 &SessionController::errorChanged })
            connect(m_session, signal, this, &LoginPage::scheduleRefresh);
    }
    // Drawn once now, because no signal fires until the session changes.
    refresh();
}

void LoginPage::scheduleRefresh()
{
    // Busy, provider and error change together at the start and end of a sign-in.
    m_refresh.schedule();
}

void LoginPage::refresh()
{
    // For example, busy with provider google gives "Waiting for Google…" on the Google button
    // while GitHub keeps its label; both are disabled and cancel is shown.
    const bool busy = m_session && m_session->busy();
    const std::optional<SignInProvider> provider = m_session ? m_session->provider() : std::nullopt;
    const bool waitingForGitHub = busy && provider == SignInProvider::gitHub;
    const bool waitingForGoogle = busy && provider == SignInProvider::google;
    m_gitHub->setText(
        waitingForGitHub ? QStringLiteral("Waiting for GitHub…") : QStringLiteral("Sign in with GitHub"));
    m_google->setText(
        waitingForGoogle ? QStringLiteral("Waiting for Google…") : QStringLiteral("Sign in with Google"));
    // Both are disabled during any sign-in, so a second one cannot start from here.
    m_gitHub->setEnabled(m_session && !busy);
    m_google->setEnabled(m_session && !busy);
    m_cancel->setVisible(busy);
    const QString error = m_session ? m_session->error() : QString();
    m_error->setText(error);
    // Hidden when empty, so the label takes no space.
    m_error->setVisible(!error.isEmpty());
}

QCoro::Task<> LoginPage::signIn(bool google)
{
    // Guards are taken before the first co_await, because the page or the session may be destroyed
    // while it waits.
    QPointer<LoginPage> self(this);
    QPointer<SessionController> session = m_session;
    // Also returns at once when a sign-in is already running.
    if (!session || session->busy())
        co_return;
    bool signedIn = false;
    try {
        if (google)
            signedIn = co_await session->signInWithGoogle();
        else
            signedIn = co_await session->signIn();
    } catch (const std::exception& e) {
        // A thrown error leaves signedIn false, so the toast is shown and no navigation follows.
        Toasts::error(QStringLiteral("Sign-in failed"), QString::fromUtf8(e.what()));
    }
    // Only while the user is still on this screen: a screen that went away has nothing to leave.
    if (signedIn && self)
        Navigation::toProjects();
}

} // namespace Velmora
