/*
 * A tool button that copies its text source's result to the clipboard, then shows "Copied" with a
 * check and returns to icon-only after kConfirmation. A generation counter lets only the wait
 * started by the latest click revert it.
 */
#include "widgets/studio/copy_button.h"

#include "core/detach.h"
#include "themes/studio_icons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace Velmora {

CopyButton::CopyButton(std::function<QString()> textSource, QWidget* parent)
    : QToolButton(parent)
    , m_textSource(std::move(textSource))
{
    setToolTip(QStringLiteral("Copy selection, or all output"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    setFixedHeight(30);
    setCopied(false);
    connect(this, &QToolButton::clicked, this, &CopyButton::copy);
}

void CopyButton::copy()
{
    QGuiApplication::clipboard()->setText(m_textSource ? m_textSource() : QString());
    setCopied(true);
    detach(confirm());
}

QCoro::Task<> CopyButton::confirm()
{
    // Clicks at 0 s (generation 1) and 1 s (generation 2): the first wait ends at 2 s, sees 2, and
    // leaves "Copied"; the second reverts at 3 s. QPointer skips the revert if the button is gone.
    const quint64 generation = ++m_generation;
    QPointer<CopyButton> self(this);
    const Delay delay = m_delay;
    co_await delay(kConfirmation);
    if (self && self->m_generation == generation)
        self->setCopied(false);
}

void CopyButton::setCopied(bool copied)
{
    m_copied = copied;
    if (copied) {
        setIcon(StudioIcons::icon(QStringLiteral("check"), QStringLiteral("success")));
        setText(QStringLiteral("Copied"));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setMinimumWidth(0);
        // setFixedWidth(30) pinned both width limits, so they are lifted to let the text fit.
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setIcon(StudioIcons::icon(QStringLiteral("copy")));
        setText(QString());
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setFixedWidth(30);
    }
}

} // namespace Velmora
