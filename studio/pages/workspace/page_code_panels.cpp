/*
 * Builds three small widgets for the page code view: a centred placeholder for a page that has no
 * files, a read-only list of a page's plan fields, and a boxed error note with a capped height.
 * Each one is filled by its own showPage or setNotes call, from a PageSpec or from text, and can
 * be called again to redraw with new data. The no-code panel does not start writing itself; it
 * only forwards its button click as writeClicked. The plan details rebuild their whole layout on
 * every call and answer later lookups by heading through field().
 */
#include "pages/workspace/page_code_panels.h"

#include "models/enum_traits.h"
#include "pages/workspace/page_code_header.h"
#include "pages/workspace/plan_cards.h"
#include "themes/app_theme.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velmora {

using namespace Layouting;

// No code ------------------------------------------------------------------------------------------

PageNoCodePanel::PageNoCodePanel(QWidget* parent)
    : QWidget(parent)
    , m_endpoints(makeLabel(QString(), QStringLiteral("soft")))
    , m_write(
          makeButton(QStringLiteral("Write with AI"), QStringLiteral("filled"), QStringLiteral("sparkle")))
    , m_baseApp(makeLabel(QStringLiteral("Create the base app first (Plan stage)."), QStringLiteral("muted")))
{
    setObjectName(QStringLiteral("pageNoCode"));
    m_endpoints->setObjectName(QStringLiteral("pageNoCodeEndpoints"));
    // Endpoint lines are set in a monospace font so their columns line up. They are selectable so
    // a route can be copied.
    m_endpoints->setFont(AppTheme::monospaceFont(13));
    m_endpoints->setAlignment(Qt::AlignCenter);
    m_endpoints->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_write->setObjectName(QStringLiteral("pageNoCodeWrite"));
    m_baseApp->setObjectName(QStringLiteral("pageNoCodeBaseApp"));
    auto* icon = new QLabel;
    icon->setPixmap(
        StudioIcons::pixmap(QStringLiteral("code"), StudioPalette::current().muted, 40, devicePixelRatioF()));
    auto* heading = makeLabel(QStringLiteral("This page has no code yet"), QStringLiteral("heading"));

    // The stretches at both ends keep the group centred vertically. Space { 6 } adds to the
    // 10-pixel spacing, which sets the button a little apart from the endpoint lines.
    Column {
        Stretch {},
        aligned(icon, Qt::AlignHCenter),
        aligned(heading, Qt::AlignHCenter),
        aligned(m_endpoints, Qt::AlignHCenter),
        Space { 6 },
        aligned(m_write, Qt::AlignHCenter),
        aligned(m_baseApp, Qt::AlignHCenter),
        Stretch {},
    }
        .spacing(10)
        .margins(24)
        .attachTo(this);

    // A signal-to-signal connection: each click is re-emitted as the panel's own writeClicked, and
    // the owner decides what writing means.
    connect(m_write, &QPushButton::clicked, this, &PageNoCodePanel::writeClicked);
}

void PageNoCodePanel::showPage(const PageSpec& page, bool canWrite, bool scaffolded)
{
    // Builds one line per endpoint with PageCodeRules::endpointLine and the page id. A page with
    // no endpoints leaves the label empty, and the label is then hidden.
    QStringList lines;
    for (const PageEndpoint& endpoint : page.endpoints)
        lines.append(PageCodeRules::endpointLine(page.id, endpoint));
    m_endpoints->setText(lines.join(u'\n'));
    m_endpoints->setVisible(!lines.isEmpty());
    // The button needs both conditions, nothing running and the base app present. Before
    // scaffolding it stays disabled while the base-app note explains why.
    m_write->setEnabled(canWrite && scaffolded);
    m_baseApp->setVisible(!scaffolded);
}

// Plan details ------------------------------------------------------------------------------------

PagePlanDetails::PagePlanDetails(QWidget* parent)
    : QWidget(parent)
    , m_fields(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("pagePlanDetails"));
    m_fields->setContentsMargins(24, 20, 24, 20);
    m_fields->setSpacing(16);
}

void PagePlanDetails::showPage(const PageSpec& page)
{
    // Empties the layout of the previous page's fields, including the trailing stretch. The
    // stretch has no widget, and deleting a null widget does nothing.
    while (QLayoutItem* item = m_fields->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Adds one heading-and-value field, skipping empty text so that a missing value leaves no
    // field at all. The field widget is named after its heading and keeps its text in the
    // fieldText property, which field() reads back.
    const auto add = [this](const QString& heading, const QString& text, bool monospace = false) {
        if (text.isEmpty())
            return;
        auto* value = makeLabel(text);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (monospace)
            value->setFont(AppTheme::monospaceFont(13));
        auto* field = Column { new SectionLabel(heading), value }.spacing(6).emerge();
        field->setObjectName(heading);
        field->setProperty("fieldText", text);
        m_fields->addWidget(field);
    };
    add(QStringLiteral("Purpose"), page.purpose);
    add(QStringLiteral("Type"), enumLabel(page.pattern));
    // List features are shown only for list pages.
    if (page.pattern == PagePattern::list)
        add(QStringLiteral("List features"), listFeaturesSummary(page));
    // For example, requiresAuth false gives "Anyone, without signing in" even if roles are set.
    // True with no roles gives "Every signed-in user". True with roles admin and staff gives
    // "admin, staff".
    QString who;
    if (!page.requiresAuth)
        who = QStringLiteral("Anyone, without signing in");
    else if (page.roles.isEmpty())
        who = QStringLiteral("Every signed-in user");
    else
        who = page.roles.join(QStringLiteral(", "));
    add(QStringLiteral("Who can open it"), who);
    add(QStringLiteral("Tables"), page.tables.join(QStringLiteral(", ")));
    QStringList endpoints;
    for (const PageEndpoint& endpoint : page.endpoints) {
        const QString line = PageCodeRules::endpointLine(page.id, endpoint);
        // An endpoint with a purpose gets that purpose after two spaces, on the same line as its
        // route.
        endpoints.append(endpoint.purpose.isEmpty() ? line : line + QStringLiteral("  ") + endpoint.purpose);
    }
    add(QStringLiteral("Endpoints"), endpoints.join(u'\n'), true);
    // The stretch keeps the fields at the top. It is removed along with the fields on the next
    // showPage.
    m_fields->addStretch(1);
}

QString PagePlanDetails::field(const QString& heading) const
{
    // Only direct children are searched, because addWidget reparents each field onto this widget.
    // A heading whose text was empty has no widget, so it gives an empty string.
    const QWidget* field = findChild<QWidget*>(heading, Qt::FindDirectChildrenOnly);
    return field ? field->property("fieldText").toString() : QString();
}

// Notes -------------------------------------------------------------------------------------------

PageNotesBox::PageNotesBox(QWidget* parent)
    : QWidget(parent)
    , m_text(makeLabel(QString(), QStringLiteral("error")))
{
    setObjectName(QStringLiteral("pageNotes"));
    m_text->setObjectName(QStringLiteral("pageNotesText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Caps the height at kMaxLines lines of this font plus 2 pixels. Wrapped text longer than that
    // is clipped and does not grow the box.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * kMaxLines + 2);
    Row { m_text }.margins(14, 10, 14, 10).attachTo(this);
}

void PageNotesBox::setNotes(const QString& notes)
{
    // Four lines at most: the rest is in the tooltip.
    const QStringList lines = notes.trimmed().split(u'\n');
    QString shown = lines.mid(0, kMaxLines).join(u'\n');
    if (lines.size() > kMaxLines)
        shown += QStringLiteral(" …");
    m_text->setText(shown);
    m_text->setToolTip(notes.trimmed());
}

QString PageNotesBox::notes() const
{
    // Returns the text as shown, so it is cut to four lines and may end in the ellipsis; it is not
    // the full notes.
    return m_text->text();
}

void PageNotesBox::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-transparent error border over the soft error fill. The half-pixel inset puts the
    // 1-pixel pen fully inside the widget.
    painter.setPen(QPen(withAlpha(palette.error, 0.5), 1));
    painter.setBrush(palette.errorSoft);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace Velmora
