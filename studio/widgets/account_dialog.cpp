/*
 * Builds the My Account dialog. Free helpers decide the GitHub row's text and action, local
 * factories make the banner, rows, copy buttons and indicators, and AccountPanel rebuilds its
 * whole body from an AccountState. setState only stores the state and schedules refresh through
 * m_refresh. A state without a profile closes the enclosing dialog instead of drawing anything.
 * openAccountDialog wraps a panel in an AppDialog whose Sign out button closes the dialog first
 * and then runs the signOut hook.
 */
#include "widgets/account_dialog.h"

#include "config/built_in_settings.h"
#include "core/toasts.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"
#include "widgets/studio/user_avatar.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <exception>

namespace Velmora {

using namespace Layouting;

GitHubRow gitHubRowFor(const UserProfile& profile, bool gitHubSignInRunning)
{
    // This test runs first, so the local account reads as local even while a sign-in runs. For
    // example, userName "local" with github set gives "Not connected (local development)" and no
    // action.
    if (profile.userName.isEmpty() || profile.userName == QLatin1String("local"))
        return { QStringLiteral("Not connected (local development)"), GitHubRow::Action::none, false };
    if (gitHubSignInRunning)
        return { QStringLiteral("Waiting for GitHub…"), GitHubRow::Action::none, false };
    if (profile.github) {
        QString line = QStringLiteral("Connected as ") + profile.userName;
        // A linked account with an empty or missing token still opens its profile page, but does
        // not claim it can push.
        if (profile.accessToken && !profile.accessToken->isEmpty())
            line += QStringLiteral(" · can push repositories");
        return { line, GitHubRow::Action::openProfilePage, true };
    }
    return { QStringLiteral("Not connected · click to connect, for Push to GitHub"),
        GitHubRow::Action::connect, false };
}

QUrl gitHubProfileUrl(const QString& userName)
{
    QUrl url(BuiltInSettings::githubWebUrl());
    // The user name is appended to the configured path. A base with an empty path and the name sam
    // gives the path /sam.
    url.setPath(url.path() + QLatin1Char('/') + userName);
    return url;
}

QString copiedNotice(const QString& label)
{
    return label + QStringLiteral(" copied");
}

namespace {

constexpr int kDialogWidth = 440;

/// The brand gradient with the avatar standing half over its lower edge.
class AccountBanner : public QWidget {
public:
    static constexpr int kBannerHeight = 92;
    static constexpr int kAvatarSize = 104;
    static constexpr int kRing = 4;

    explicit AccountBanner(QWidget* parent = nullptr)
        : QWidget(parent)
        , m_avatar(new UserAvatar(kAvatarSize, this))
    {
        m_avatar->setObjectName(QStringLiteral("accountAvatar"));
        // The height is 92 + 52 + 4 = 148: the banner, the avatar's lower half hanging below it,
        // and the ring.
        setFixedHeight(kBannerHeight + kAvatarSize / 2 + kRing);
        // 104 + 8 = 112, so the avatar and its ring always fit across.
        setMinimumWidth(kAvatarSize + 2 * kRing);
    }

    UserAvatar* avatar() const { return m_avatar; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Recomputed on every resize because the width changes. The top is 92 − 52 = 40, so the
        // avatar's centre sits on the banner's lower edge.
        m_avatar->move((width() - kAvatarSize) / 2, kBannerHeight - kAvatarSize / 2);
    }

    void paintEvent(QPaintEvent*) override
    {
        const StudioPalette& palette = StudioPalette::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient spans only the banner, corner to corner. The area below it is left
        // unpainted apart from the ring.
        QLinearGradient gradient(0, 0, width(), kBannerHeight);
        gradient.setStops(palette.brandStops());
        QPainterPath banner;
        banner.addRoundedRect(QRectF(0, 0, width(), kBannerHeight), 12, 12);
        painter.fillPath(banner, gradient);
        // A ring in the card's colour lifts the avatar off the banner.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.surface);
        // The avatar is a child widget and paints over this disc. The disc is 4 wider on each
        // side, so it is 112 across in the surface colour.
        painter.drawEllipse(QRectF(m_avatar->geometry()).adjusted(-kRing, -kRing, kRing, kRing));
    }

private:
    UserAvatar* m_avatar;
};

QToolButton* makeCopyButton(const QString& label, const QString& value)
{
    QToolButton* button = makeIconButton(QStringLiteral("copy"), QStringLiteral("Copy"), 26);
    button->setIconSize(QSize(15, 15));
    // The names come out as copyUsername or copyEmail, one for each label.
    button->setObjectName(QStringLiteral("copy") + label);
    // label and value are captured by copy, so the clipboard gets the text from when the row was
    // built. The toast then reads, for example, "Email copied".
    QObject::connect(button, &QToolButton::clicked, button, [label, value] {
        QGuiApplication::clipboard()->setText(value);
        Toasts::info(copiedNotice(label));
    });
    return button;
}

/// A row of a section: an icon tile, the title over its line, and what stands at the end. With
/// `onTap` the whole row is clickable.
StudioCard* makeRow(const QString& icon, const QString& title, const QString& line, QWidget* trailing,
    std::function<void()> onTap)
{
    auto* row = new StudioCard;
    row->setPadding(12);
    row->setRadius(10);
    auto* tile = new QLabel;
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(
        StudioIcons::pixmap(icon, StudioPalette::current().textSoft, 18, tile->devicePixelRatioF()));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px;").arg(StudioPalette::current().raised.name()));
    auto* titleLabel = makeLabel(title, QStringLiteral("strong"));
    auto* lineLabel = makeLabel(line, QStringLiteral("muted"));
    lineLabel->setObjectName(QStringLiteral("rowLine"));
    lineLabel->setWordWrap(true);
    // A missing trailing widget becomes a zero space, so every row has the same three slots.
    Row {
        tile,
        stretched(Column { titleLabel, lineLabel }.spacing(2).emerge(), 1),
        trailing ? LayoutItem(trailing) : LayoutItem(Space { 0 }),
    }
        .spacing(12)
        .attachTo(row);
    // An empty onTap, as for the Google row or a busy state, leaves the row not clickable.
    if (onTap)
        row->setOnTap(std::move(onTap));
    return row;
}

QWidget* makeConnectedDot()
{
    auto* dot = new StatusDot(ColorRef("success"), 8);
    dot->setObjectName(QStringLiteral("connectedDot"));
    dot->setToolTip(QStringLiteral("connected"));
    return dot;
}

QWidget* makeChevron()
{
    auto* chevron = new QLabel;
    chevron->setPixmap(StudioIcons::pixmap(
        QStringLiteral("chevron-right"), StudioPalette::current().faint, 16, chevron->devicePixelRatioF()));
    return chevron;
}

QLabel* makeAccountIcon()
{
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("accountIcon"));
    icon->setPixmap(StudioIcons::pixmap(
        QStringLiteral("user"), StudioPalette::current().accentText, 20, icon->devicePixelRatioF()));
    return icon;
}

} // namespace

AccountPanel::AccountPanel(AccountState state, AccountDialogHooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_hooks(std::move(hooks))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("accountPanel"));
    m_layout->setContentsMargins(0, 0, 0, 4);
    // This builds synchronously, unlike setState, so the panel already holds its body when it is
    // handed to openAccountDialog.
    refresh();
}

void AccountPanel::setState(AccountState state)
{
    m_state = std::move(state);
    // The redraw happens when m_refresh runs its scheduled call, not inside setState.
    m_refresh.schedule();
}

void AccountPanel::refresh()
{
    if (!m_state.profile) {
        // Signed out while open (elsewhere, or the service refused the session).
        if (AppDialog* dialog = AppDialog::containing(this))
            dialog->closeWith();
        return;
    }
    // Everything is drawn into a fresh body that then takes the old one's place.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const UserProfile& profile = *m_state.profile;
    const bool busy = m_state.busy;

    auto* banner = new AccountBanner;
    banner->avatar()->setProfile(profile);
    column->addWidget(banner);
    column->addSpacing(10);

    auto* name = makeLabel(profile.displayName, QStringLiteral("heading"));
    name->setObjectName(QStringLiteral("accountName"));
    name->setAlignment(Qt::AlignHCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    // The @name line shows only for a GitHub-linked account that has a user name.
    if (!profile.userName.isEmpty() && profile.github) {
        auto* userName = makeLabel(QStringLiteral("@") + profile.userName, QStringLiteral("muted"));
        userName->setObjectName(QStringLiteral("accountUserName"));
        column->addSpacing(2);
        column->addLayout(Row { Stretch {}, userName,
            makeCopyButton(QStringLiteral("Username"), profile.userName),
            Stretch {} }.spacing(4)
                              .build());
    }
    if (!profile.email.isEmpty()) {
        auto* email = makeLabel(profile.email, QStringLiteral("soft"));
        email->setObjectName(QStringLiteral("accountEmail"));
        email->setTextInteractionFlags(Qt::TextSelectableByMouse);
        email->setCursor(Qt::IBeamCursor);
        column->addLayout(Row { Stretch {}, email, makeCopyButton(QStringLiteral("Email"), profile.email),
            Stretch {} }.spacing(4)
                              .build());
    }

    column->addSpacing(22);
    column->addWidget(new SectionLabel(QStringLiteral("Account")));
    column->addSpacing(8);
    column->addWidget(gitHubRow(profile));
    // Only a finished, failed GitHub sign-in shows its error here. A Google failure or a sign-in
    // still running shows nothing.
    if (m_state.provider == SignInProvider::gitHub && !busy && !m_state.error.isEmpty()) {
        auto* error = makeLabel(m_state.error, QStringLiteral("error"));
        error->setObjectName(QStringLiteral("accountError"));
        error->setWordWrap(true);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addSpacing(6);
        column->addWidget(error);
    }
    if (profile.google) {
        column->addSpacing(8);
        auto* google = makeRow(QStringLiteral("mail"), QStringLiteral("Google"),
            QStringLiteral("Connected as ") + profile.email, makeConnectedDot(), {});
        google->setObjectName(QStringLiteral("googleRow"));
        column->addWidget(google);
    }

    column->addSpacing(22);
    column->addWidget(new SectionLabel(QStringLiteral("Quick links")));
    column->addSpacing(8);
    std::function<void()> openFolder;
    // While busy, the folder row has neither a tap action nor a chevron.
    if (!busy && m_hooks.openProjectsFolder)
        openFolder = m_hooks.openProjectsFolder;
    auto* folder = makeRow(QStringLiteral("folder"), QStringLiteral("Projects folder"),
        QStringLiteral("Where Velmora keeps your projects"), busy ? nullptr : makeChevron(), openFolder);
    folder->setObjectName(QStringLiteral("projectsFolderRow"));
    column->addWidget(folder);

    // m_body is a QPointer, so a body deleted elsewhere reads as null and the new one is simply
    // added. Otherwise the old body is hidden at once and destroyed later in the event loop.
    if (m_body) {
        m_layout->replaceWidget(m_body, body);
        m_body->hide();
        m_body->deleteLater();
    } else {
        m_layout->addWidget(body);
    }
    m_body = body;
}

StudioCard* AccountPanel::gitHubRow(const UserProfile& profile)
{
    const bool busy = m_state.busy;
    const GitHubRow row = gitHubRowFor(profile, m_state.gitHubSignInRunning());
    std::function<void()> onTap;
    // While a sign-in runs no row reacts.
    if (!busy && row.action == GitHubRow::Action::openProfilePage) {
        const QUrl page = gitHubProfileUrl(profile.userName);
        onTap = [page] { QDesktopServices::openUrl(page); };
    } else if (!busy && row.action == GitHubRow::Action::connect) {
        // An empty connectGitHub hook gives an empty onTap, so the row stays inert.
        onTap = m_hooks.connectGitHub;
    }
    QWidget* trailing = nullptr;
    // The dot wins over the spinner. During a GitHub sign-in gitHubRowFor reports not connected,
    // so the spinner shows even for a linked account.
    if (row.connected)
        trailing = makeConnectedDot();
    else if (m_state.gitHubSignInRunning())
        trailing = new Spinner(16);
    auto* card = makeRow(QStringLiteral("user"), QStringLiteral("GitHub"), row.line, trailing, onTap);
    card->setObjectName(QStringLiteral("gitHubRow"));
    return card;
}

AppDialog* openAccountDialog(QWidget* host, AccountPanel* panel)
{
    QPushButton* signOut
        = makeButton(QStringLiteral("Sign out"), QStringLiteral("danger"), QStringLiteral("exit"));
    signOut->setObjectName(QStringLiteral("accountSignOut"));
    // This replaces the icon given to makeButton with the exit icon in the error colour.
    signOut->setIcon(StudioIcons::icon(QStringLiteral("exit"), QStringLiteral("error")));
    QPushButton* close = AppDialog::actionButton(QStringLiteral("Close"), QVariant());
    close->setObjectName(QStringLiteral("accountClose"));

    AppDialogOptions options;
    options.width = kDialogWidth;
    options.actions = { signOut, close };
    options.headerIcon = makeAccountIcon();
    auto* dialog = new AppDialog(host, panel, QStringLiteral("My Account"), options);
    dialog->setObjectName(QStringLiteral("accountDialog"));
    // The dialog is the context object, so the connection ends when the dialog is destroyed.
    QObject::connect(signOut, &QPushButton::clicked, dialog, [dialog, panel] {
        // The hook is copied out of the panel before closeWith. It then runs after the dialog has
        // closed, as the hook expects, without reading it from the panel again.
        const std::function<void()> leave = panel->hooks().signOut;
        dialog->closeWith();
        if (leave)
            leave();
    });
    dialog->open();
    return dialog;
}

} // namespace Velmora
