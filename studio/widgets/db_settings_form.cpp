/*
 * Edits a caller-owned DbSettings in place. The form has connection fields, a type selector, a
 * database field that is either free text or an editable picker of existing databases, and a
 * connection-test button with a status message. Field edits flow through writeFields into the
 * settings and emit edited, while fillFields and the m_filling flag put settings into the fields
 * without writing them back. Type changes, listings and tests run as detached coroutines; each
 * bumps a generation counter before awaiting and drops its result if the form is gone or a newer
 * request began. ClampedLabel shows the message in a few lines, and SpinningIcon animates the test
 * button and the picker while requests run.
 */
#include "widgets/db_settings_form.h"

#include "core/detach.h"
#include "services/db/database_client.h"
#include "services/db/remembered_connections.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/segmented_tabs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>

namespace Velmora {

using namespace Layouting;

namespace Internal {

/// Text wrapped to the width and cut after a number of lines, the last one ending in an
/// ellipsis; the whole text is the tooltip when it was cut.
class ClampedLabel : public QWidget {
public:
    // Takes any extra width and reports height-for-width, so a layout can give it as many lines as
    // the text needs, up to the cap.
    ClampedLabel(int maxLines, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_maxLines(maxLines)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QString text() const { return m_text; }
    void setText(const QString& text, ColorRef color)
    {
        m_text = text;
        m_color = std::move(color);
        updateGeometry();
        update();
        // The tooltip is empty when the shown lines join back into exactly the text, meaning
        // nothing was cut at the current width.
        setToolTip(lines(width()).join(QString()) == m_text ? QString() : m_text);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // One line spacing per shown line; an empty text or a zero width gives height 0.
        return int(lines(width).size()) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override { return QSize(240, heightForWidth(240)); }
    QSize minimumSizeHint() const override { return QSize(80, 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_color.resolve(StudioPalette::current().text));
        const QFontMetrics metrics = fontMetrics();
        const QStringList shown = lines(width());
        // Centred in the height the layout gave, so one line sits level with the button.
        int y = std::max(0, (height() - int(shown.size()) * metrics.lineSpacing()) / 2);
        for (const QString& line : shown) {
            painter.drawText(
                QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    }

    void resizeEvent(QResizeEvent*) override
    {
        // A new width can change whether the text is cut, so the tooltip is recomputed here.
        setToolTip(lines(width()).join(QString()) == m_text ? QString() : m_text);
    }

private:
    /// The text as it is shown at `width`: at most m_maxLines lines.
    QStringList lines(int width) const
    {
        QStringList result;
        if (m_text.isEmpty() || width <= 0)
            return result;
        QTextLayout layout(m_text, font());
        QTextOption option;
        // Breaks at word boundaries, or inside a word when that word is wider than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // On the last allowed line, the rest of the text is taken whole and elided rather than
            // wrapped further. Example: with m_maxLines 3, after two lines the rest from the third
            // line's start is simplified and cut with an ellipsis to the width.
            if (result.size() == m_maxLines - 1) {
                const QString rest = m_text.mid(line.textStart());
                const QString elided = fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
                // Nothing was cut when the rest fits on this last line.
                result.append(line.textLength() >= rest.size() ? rest : elided);
                break;
            }
            // Lines before the last are copied as the layout broke them.
            result.append(m_text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return result;
    }

    int m_maxLines;
    QString m_text;
    ColorRef m_color;
};

/// A small turning arc drawn as an icon, for places that show an icon (a button, an action
/// in a field). `apply` gets each frame, and the resting icon once stopped.
class SpinningIcon : public QObject {
public:
    // apply receives every frame, and receives resting once when stop() ends a run.
    SpinningIcon(int size, std::function<void(const QIcon&)> apply, QIcon resting, QObject* parent)
        : QObject(parent)
        , m_size(size)
        , m_apply(std::move(apply))
        , m_resting(std::move(resting))
    {
        // Every 40 ms the arc turns 20 degrees, which makes a full turn in 18 ticks (720 ms).
        m_timer.setInterval(40);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 20) % 360;
            m_apply(frame());
        });
    }

    bool isRunning() const { return m_timer.isActive(); }

    // Calling it while running changes nothing. The first frame is applied at once rather than
    // after the first 40 ms tick.
    void start()
    {
        if (m_timer.isActive())
            return;
        m_angle = 0;
        m_timer.start();
        m_apply(frame());
    }

    // Does nothing when idle, so the resting icon is applied only once, at the end of a run.
    void stop()
    {
        if (!m_timer.isActive())
            return;
        m_timer.stop();
        m_apply(m_resting);
    }

private:
    QIcon frame() const
    {
        const StudioPalette& palette = StudioPalette::current();
        // Drawn at the device pixel ratio so the arc stays crisp; without a GUI application the
        // ratio is 1.
        const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        QPixmap pixmap(QSize(m_size, m_size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal stroke = 2.0;
        // Inset by the stroke width so the pen stays inside the pixmap.
        const QRectF box = QRectF(0, 0, m_size, m_size).adjusted(stroke, stroke, -stroke, -stroke);
        painter.setPen(QPen(palette.border, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(box);
        painter.setPen(QPen(palette.accent, stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree. The arc starts at twelve o'clock minus the
        // current angle and spans -100 degrees, so it draws clockwise and advances clockwise as
        // m_angle grows.
        painter.drawArc(box, (90 - m_angle) * 16, -100 * 16);
        painter.end();
        // The same frame when the holder is disabled (a button is while it tests).
        QIcon icon;
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Disabled);
        return icon;
    }

    int m_size;
    std::function<void(const QIcon&)> m_apply;
    QIcon m_resting;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace Internal

namespace {

const QString kPickHint = QStringLiteral("Pick or type a database");
const QString kListingHint = QStringLiteral("Listing the databases…");

/// The editable drop-down of existing databases; its menu is never taller than the form allows.
class DatabasePicker : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        // An empty list has no row height, and the floor of 1 keeps the division defined.
        const int row = std::max(1, view()->sizeHintForRow(0));
        const int frame = 2 * view()->frameWidth() + 8;
        // Caps the visible rows to what fits under kMenuMaxHeight after the frame allowance.
        // Example: with rows 24 high, a frame of 2×1+8=10 and a cap of 300, that gives (300−10)/24
        // = 12 rows.
        setMaxVisibleItems(std::max(1, (DbSettingsForm::kMenuMaxHeight - frame) / row));
        QComboBox::showPopup();
        // The row cap alone can still overshoot, so the popup is also cut to the maximum height
        // after it is shown.
        if (QWidget* popup = view()->window(); popup && popup->height() > DbSettingsForm::kMenuMaxHeight)
            popup->resize(popup->width(), DbSettingsForm::kMenuMaxHeight);
    }
};

/// A caption over its field.
QWidget* captioned(const QString& caption, QWidget* field, QLabel** label = nullptr)
{
    QLabel* title = makeLabel(caption, QStringLiteral("strong"));
    // The optional out-parameter hands the caption label to the caller.
    if (label)
        *label = title;
    return Column { title, Space { 6 }, field }.emerge();
}

int typeIndex(DbType type)
{
    // Any type other than postgres maps to tab 0, matching the tab order built in the constructor.
    return type == DbType::postgres ? 1 : 0;
}

QString errorText(std::exception_ptr error)
{
    // Rethrows to sort the stored exception. A DatabaseException gives its message and other std
    // exceptions give what() read as UTF-8; anything else falls through to the fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) { }
    return QStringLiteral("The connection failed.");
}

} // namespace

// Keeps a pointer to the caller's settings, which must outlive the form; every edit is written
// back there.
DbSettingsForm::DbSettingsForm(DbSettings& settings, Options options, QWidget* parent)
    : QWidget(parent)
    , m_settings(&settings)
    , m_lockType(options.lockType)
    , m_pickExisting(options.pickExisting)
    , m_type(new SegmentedTabs(
          { enumLabel(DbType::mysql), enumLabel(DbType::postgres) }, typeIndex(settings.type)))
    , m_host(new QLineEdit)
    , m_port(new QLineEdit)
    , m_user(new QLineEdit)
    , m_password(new QLineEdit)
    , m_requireTls(new QCheckBox(QStringLiteral("Require TLS")))
    , m_newDatabase(new QLineEdit)
    , m_pickDatabase(new DatabasePicker)
    , m_test(makeButton(QStringLiteral("Test connection"), QString(), QStringLiteral("power")))
    , m_messageLabel(new Internal::ClampedLabel(kMessageLines))
{
    setObjectName(QStringLiteral("dbSettingsForm"));
    m_type->setObjectName(QStringLiteral("dbType"));
    m_host->setObjectName(QStringLiteral("dbHost"));
    m_port->setObjectName(QStringLiteral("dbPort"));
    m_user->setObjectName(QStringLiteral("dbUser"));
    m_password->setObjectName(QStringLiteral("dbPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    m_requireTls->setObjectName(QStringLiteral("dbRequireTls"));
    m_requireTls->setToolTip(QStringLiteral(
        "TLS is used whenever the server offers it. Turn this on for a server across a network, so "
        "that the studio never connects to it in the clear."));
    m_newDatabase->setObjectName(QStringLiteral("dbDatabaseName"));
    m_newDatabase->setPlaceholderText(QStringLiteral("Created if it does not exist"));
    m_pickDatabase->setObjectName(QStringLiteral("dbDatabase"));
    m_pickDatabase->setEditable(true);
    // Typed names are never added to the list, so the menu holds only what a listing returned.
    m_pickDatabase->setInsertPolicy(QComboBox::NoInsert);
    m_pickDatabase->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The completer filters the same model by substring, ignoring case, so typing part of a name
    // suggests matches.
    auto* completer = new QCompleter(m_pickDatabase->model(), m_pickDatabase);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_pickDatabase->setCompleter(completer);
    m_test->setObjectName(QStringLiteral("dbTest"));
    m_messageLabel->setObjectName(QStringLiteral("dbMessage"));

    // A trailing action in the picker's line edit holds the listing spinner and stays hidden until
    // a listing runs.
    m_listingAction = m_pickDatabase->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_listingAction->setVisible(false);
    m_listSpinner = new Internal::SpinningIcon(
        14, [this](const QIcon& icon) { m_listingAction->setIcon(icon); }, QIcon(), this);
    // The test spinner is given the button's current icon to restore when stopped.
    m_testSpinner = new Internal::SpinningIcon(
        16, [this](const QIcon& icon) { m_test->setIcon(icon); }, m_test->icon(), this);

    // Fills the fields before any change signal is connected, so filling cannot write back.
    fillFields();

    // Layout.
    auto* port = captioned(QStringLiteral("Port"), m_port);
    port->setFixedWidth(120);
    auto* newDatabase = captioned(QStringLiteral("Database name"), m_newDatabase, &m_newDatabaseLabel);
    auto* pickDatabase = captioned(QStringLiteral("Database"), m_pickDatabase, &m_pickDatabaseLabel);
    newDatabase->setObjectName(QStringLiteral("dbNewDatabaseBox"));
    pickDatabase->setObjectName(QStringLiteral("dbPickDatabaseBox"));
    Column {
        aligned(m_type, Qt::AlignLeft),
        Space { 18 },
        Row { stretched(captioned(QStringLiteral("Host"), m_host)), port }.spacing(12),
        Space { 14 },
        Row { stretched(captioned(QStringLiteral("User"), m_user)),
            stretched(captioned(QStringLiteral("Password"), m_password)) }
            .spacing(12),
        Space { 10 },
        aligned(m_requireTls, Qt::AlignLeft),
        Space { 14 },
        newDatabase,
        pickDatabase,
        Space { 18 },
        Row { aligned(m_test, Qt::AlignTop), stretched(m_messageLabel) }.spacing(14),
    }
        .attachTo(this);

    // Wiring.
    connect(m_type, &SegmentedTabs::tapped, this,
        [this](int index) { detach(changeType(index == 1 ? DbType::postgres : DbType::mysql)); });
    // Any edit rewrites all fields into the settings, not just the one that changed.
    for (QLineEdit* field : { m_host, m_port, m_user, m_password, m_newDatabase })
        connect(field, &QLineEdit::textChanged, this, [this] { writeFields(); });
    connect(m_pickDatabase, &QComboBox::editTextChanged, this, [this] { writeFields(); });
    connect(m_requireTls, &QCheckBox::toggled, this, [this] { writeFields(); });
    connect(m_test, &QPushButton::clicked, this, [this] { detach(testConnection()); });
    // Both the combo and its line edit are watched for focus, so focusing either one can start a
    // listing (see eventFilter).
    m_pickDatabase->installEventFilter(this);
    m_pickDatabase->lineEdit()->installEventFilter(this);

    // Applies the initial options, which shows exactly one of the two database boxes.
    setLockType(m_lockType);
    setPickExisting(m_pickExisting);
    refreshDatabaseField();
}

DbSettingsForm::~DbSettingsForm() = default;

void DbSettingsForm::setLockType(bool locked)
{
    m_lockType = locked;
    // Disabled tabs ignore taps, and changeType also refuses while locked.
    m_type->setEnabled(!locked);
    // A locked selector reads as unavailable.
    if (locked) {
        // setGraphicsEffect deletes any previous effect, so locking twice does not stack fades,
        // and nullptr removes the fade.
        auto* faded = new QGraphicsOpacityEffect(m_type);
        faded->setOpacity(0.55);
        m_type->setGraphicsEffect(faded);
    } else {
        m_type->setGraphicsEffect(nullptr);
    }
}

void DbSettingsForm::setPickExisting(bool pick)
{
    // The database text is read from the field being left and written into the one becoming
    // active. m_filling keeps that write from reaching the settings midway.
    const QString text = databaseText();
    m_pickExisting = pick;
    m_filling = true;
    setDatabaseText(text);
    m_filling = false;
    // The boxes are found by the object names given to them in the constructor.
    findChild<QWidget*>(QStringLiteral("dbNewDatabaseBox"))->setVisible(!pick);
    findChild<QWidget*>(QStringLiteral("dbPickDatabaseBox"))->setVisible(pick);
}

void DbSettingsForm::fillFields()
{
    const DbSettings& settings = *m_settings;
    // Each setter below fires a change signal; m_filling makes writeFields skip them, so the
    // settings are never rebuilt from half-filled fields.
    m_filling = true;
    m_type->setSelected(typeIndex(settings.type));
    m_host->setText(settings.host);
    m_port->setText(QString::number(settings.port));
    m_user->setText(settings.user);
    m_password->setText(settings.password);
    m_requireTls->setChecked(settings.requireTls);
    m_newDatabase->setText(settings.database);
    // Both database fields get the same name, so switching modes keeps it.
    m_pickDatabase->setEditText(settings.database);
    m_filling = false;
}

void DbSettingsForm::writeFields()
{
    if (m_filling)
        return;
    DbSettings& settings = *m_settings;
    settings.host = m_host->text().trimmed();
    bool parsed = false;
    // An empty or non-numeric port falls back to the default port of the current type, so the
    // settings always hold a number.
    const int port = m_port->text().trimmed().toInt(&parsed);
    settings.port = parsed ? port : defaultPort(settings.type);
    settings.user = m_user->text().trimmed();
    // Unlike the other fields, the password is not trimmed; surrounding spaces count.
    settings.password = m_password->text();
    settings.requireTls = m_requireTls->isChecked();
    settings.database = databaseText().trimmed();
    Q_EMIT edited();
}

QString DbSettingsForm::databaseText() const
{
    return m_pickExisting ? m_pickDatabase->currentText() : m_newDatabase->text();
}

void DbSettingsForm::setDatabaseText(const QString& text)
{
    if (m_pickExisting)
        m_pickDatabase->setEditText(text);
    else
        m_newDatabase->setText(text);
}

// Requests ------------------------------------------------------------------------------------

QCoro::Task<> DbSettingsForm::changeType(DbType type)
{
    // Ignored while locked or when the type does not change.
    if (m_lockType || type == m_settings->type)
        co_return;
    m_settings->type = type;
    m_type->setSelected(typeIndex(type));
    // Whatever the other kind's server still answers no longer applies.
    const int generation = ++m_typeGeneration;
    ++m_listGeneration;
    ++m_testGeneration;
    setListing(false);
    setTesting(false);
    setMessage(QString(), false);
    setDatabases({});

    QPointer<DbSettingsForm> self(this);
    const DbSettings remembered = co_await RememberedConnections::forType(type);
    // The remembered connection applies only if the form still exists and no newer type change
    // began during the await.
    if (!self || generation != m_typeGeneration)
        co_return;
    // The fields are filled silently, then written once, so edited fires a single time; the
    // database name is left as it was.
    m_filling = true;
    m_host->setText(remembered.host);
    m_port->setText(QString::number(remembered.port));
    m_user->setText(remembered.user);
    m_password->setText(remembered.password);
    m_requireTls->setChecked(remembered.requireTls);
    m_filling = false;
    writeFields();
    // In pick mode, the new server's databases are listed right away.
    if (m_pickExisting)
        co_await listDatabases();
}

QCoro::Task<> DbSettingsForm::listDatabases()
{
    // Runs only in pick mode, when no listing is running and both host and user are set.
    if (!m_pickExisting || m_listing || m_settings->host.isEmpty() || m_settings->user.isEmpty())
        co_return;
    const int generation = ++m_listGeneration;
    setListing(true);

    QPointer<DbSettingsForm> self(this);
    // Works on a copy, so edits made during the await cannot change the request.
    const DbSettings settings = *m_settings;
    std::optional<QStringList> listed;
    try {
        const std::unique_ptr<DatabaseClient> client = DatabaseClient::of(settings);
        listed = co_await client->listDatabases();
    } catch (...) {
        // The previous list stays; the connection test is where failures are explained.
    }
    if (!self || generation != m_listGeneration)
        co_return;
    // A failed listing leaves the previous list in place, but the spinner still stops.
    if (listed)
        setDatabases(*listed);
    setListing(false);
}

QCoro::Task<> DbSettingsForm::testConnection()
{
    // One test at a time; the button is also disabled while a test runs.
    if (m_testing)
        co_return;
    // Writes the fields first, so the test uses exactly what is shown.
    writeFields();
    setMessage(QString(), false);
    setTesting(true);
    const int generation = ++m_testGeneration;

    QPointer<DbSettingsForm> self(this);
    const DbSettings settings = *m_settings;
    const bool pick = m_pickExisting;
    // False once the form is deleted or a newer test, type change or showState bumped the counter.
    // It captures locals by reference, and those live in this coroutine frame.
    auto current = [&self, this, generation] { return self && generation == m_testGeneration; };

    std::exception_ptr failure;
    std::optional<QStringList> listed;
    try {
        const std::unique_ptr<DatabaseClient> client = DatabaseClient::of(settings);
        // A failed test throws and lands in the outer catch with its exception kept for the
        // message.
        co_await client->testServer();
        if (!current())
            co_return;
        try {
            // Only a connection that passed the test is remembered.
            co_await RememberedConnections::remember(settings);
        } catch (...) {
            // Not being able to remember it does not make the connection fail.
        }
        // The list is fetched over the same client. A failed listing still counts as connected and
        // yields an empty list.
        if (pick && current()) {
            try {
                listed = co_await client->listDatabases();
            } catch (...) {
                listed = QStringList();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current())
        co_return;

    if (failure) {
        setMessage(errorText(failure), true);
    } else {
        if (listed)
            setDatabases(*listed);
        // Example: three databases give "Connected. 3 databases found: pick one below."; one gives
        // "database" with no s.
        if (listed && !listed->isEmpty()) {
            const qsizetype count = listed->size();
            setMessage(QStringLiteral("Connected. ") + QString::number(count) + QStringLiteral(" database")
                    + (count == 1 ? QString() : QStringLiteral("s"))
                    + QStringLiteral(" found: pick one below."),
                false);
        } else {
            // Without a list, or with an empty one, the message names the type, host and port
            // instead.
            setMessage(QStringLiteral("Connected to ") + enumLabel(settings.type) + QStringLiteral(" at ")
                    + settings.host + QLatin1Char(':') + QString::number(settings.port) + QLatin1Char('.'),
                false);
        }
    }
    setTesting(false);
}

void DbSettingsForm::showState(const QStringList& databases, const QString& message, bool isError)
{
    // Bumping both counters cancels a running listing or test, whose results are then dropped,
    // before the given list and message are shown.
    ++m_listGeneration;
    ++m_testGeneration;
    setListing(false);
    setTesting(false);
    setDatabases(databases);
    setMessage(message, isError);
}

// State ---------------------------------------------------------------------------------------

void DbSettingsForm::setListing(bool listing)
{
    // Repeats are ignored, so listingChanged fires only on real changes.
    if (m_listing == listing)
        return;
    m_listing = listing;
    refreshDatabaseField();
    Q_EMIT listingChanged();
}

void DbSettingsForm::setTesting(bool testing)
{
    if (m_testing == testing)
        return;
    m_testing = testing;
    // Disabled while testing; the spinner's frames also cover the disabled icon state.
    m_test->setEnabled(!testing);
    if (testing)
        m_testSpinner->start();
    else
        m_testSpinner->stop();
    Q_EMIT testingChanged();
}

void DbSettingsForm::setDatabases(QStringList databases)
{
    // An unchanged list is a no-op and emits nothing.
    if (m_databases == databases)
        return;
    m_databases = std::move(databases);
    // Refilling the menu must not touch what the field holds.
    const QString text = m_pickDatabase->currentText();
    {
        // Blocking signals keeps the clear and refill from firing editTextChanged, which would
        // write a blank database into the settings.
        const QSignalBlocker blocker(m_pickDatabase);
        m_pickDatabase->clear();
        m_pickDatabase->addItems(m_databases);
        // With no item selected, the saved text is put back exactly as the user left it.
        m_pickDatabase->setCurrentIndex(-1);
        m_pickDatabase->setEditText(text);
    }
    Q_EMIT databasesChanged();
}

void DbSettingsForm::setMessage(const QString& text, bool isError)
{
    // An identical message and kind changes nothing and emits nothing.
    if (m_message == text && m_messageIsError == isError)
        return;
    m_message = text;
    m_messageIsError = isError;
    // The colour is named by palette token, green-ish success text or error, and resolved when
    // painted.
    m_messageLabel->setText(text, isError ? ColorRef("error") : ColorRef("successText"));
    Q_EMIT messageChanged();
}

void DbSettingsForm::refreshDatabaseField()
{
    // The placeholder shows that a listing is running while the spinner turns in the field.
    m_pickDatabase->lineEdit()->setPlaceholderText(m_listing ? kListingHint : kPickHint);
    m_listingAction->setVisible(m_listing);
    if (m_listing)
        m_listSpinner->start();
    else
        m_listSpinner->stop();
}

// Events --------------------------------------------------------------------------------------

void DbSettingsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Lists only on the first show, and only when host and user are already set.
    if (m_opened)
        return;
    m_opened = true;
    if (m_pickExisting && !m_settings->host.isEmpty() && !m_settings->user.isEmpty())
        listDatabases();
}

bool DbSettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus on the picker lists databases only when none are known yet; listDatabases itself still
    // refuses outside pick mode or while a listing is running.
    if (event->type() == QEvent::FocusIn
        && (watched == m_pickDatabase || watched == m_pickDatabase->lineEdit()) && m_databases.isEmpty())
        listDatabases();
    return QWidget::eventFilter(watched, event);
}

} // namespace Velmora
