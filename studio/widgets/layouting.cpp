/*
 * Builds nested Qt box layouts from a declarative tree. LayoutItem tags one child (a widget,
 * layout, fixed gap, stretch or nested Row/Column) with its stretch and alignment. Box::build
 * walks the items in order, turns each into the matching QBoxLayout call, and recurses into nested
 * boxes. Row and Column only set the direction and chain setters on the shared spacing and
 * margins. Nothing is built until build, attachTo or emerge is called, and each call builds a
 * fresh layout.
 */
#include "widgets/layouting.h"

#include <QBoxLayout>
#include <QWidget>

namespace Velmora::Layouting {

LayoutItem::LayoutItem(QWidget* widget)
    : m_kind(Kind::widget)
    , m_widget(widget)
{ }

LayoutItem::LayoutItem(QLayout* layout)
    : m_kind(Kind::layout)
    , m_layout(layout)
{ }

LayoutItem::LayoutItem(Space space)
    : m_kind(Kind::space)
    , m_value(space.size)
{ }

LayoutItem::LayoutItem(Stretch stretch)
    : m_kind(Kind::stretch)
    , m_value(stretch.factor)
{ }

// The nested box is copied into a shared const object, so a temporary Column written inside a
// braced list stays alive after that expression ends.
LayoutItem::LayoutItem(const Column& column)
    : m_kind(Kind::box)
    , m_box(std::make_shared<const Column>(column))
{ }

LayoutItem::LayoutItem(const Row& row)
    : m_kind(Kind::box)
    , m_box(std::make_shared<const Row>(row))
{ }

LayoutItem& LayoutItem::stretch(int factor)
{
    m_stretch = factor;
    return *this;
}

LayoutItem& LayoutItem::align(Qt::Alignment alignment)
{
    m_alignment = alignment;
    return *this;
}

LayoutItem stretched(QWidget* widget, int factor)
{
    return LayoutItem(widget).stretch(factor);
}

LayoutItem aligned(QWidget* widget, Qt::Alignment alignment)
{
    return LayoutItem(widget).align(alignment);
}

QList<LayoutItem> spaced(int gap, QList<LayoutItem> items)
{
    if (items.size() < 2)
        return items;
    QList<LayoutItem> result;
    // n items need n-1 gaps; for three items the result is item, gap, item, gap, item, five
    // entries.
    result.reserve(items.size() * 2 - 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            result.append(Space { gap });
        result.append(items[i]);
    }
    return result;
}

Box::Box(bool vertical, QList<LayoutItem> items)
    : m_vertical(vertical)
    , m_items(std::move(items))
{ }

QBoxLayout* Box::build() const
{
    auto* layout = new QBoxLayout(m_vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout->setSpacing(m_spacing);
    layout->setContentsMargins(m_margins);
    for (const LayoutItem& item : m_items) {
        switch (item.m_kind) {
        case LayoutItem::Kind::widget:
            // A null widget or layout is skipped rather than added, and alignment is passed on
            // only for widgets.
            if (item.m_widget)
                layout->addWidget(item.m_widget, item.m_stretch, item.m_alignment);
            break;
        case LayoutItem::Kind::layout:
            if (item.m_layout)
                layout->addLayout(item.m_layout, item.m_stretch);
            break;
        case LayoutItem::Kind::space:
            layout->addSpacing(item.m_value);
            break;
        case LayoutItem::Kind::stretch:
            layout->addStretch(item.m_value);
            break;
        case LayoutItem::Kind::box:
            // Each build makes a new child layout for the nested box, and the outer layout takes
            // it over.
            layout->addLayout(item.m_box->build(), item.m_stretch);
            break;
        }
    }
    return layout;
}

void Box::attachTo(QWidget* widget) const
{
    // The widget takes ownership of the new layout; Qt refuses a second layout on a widget, hence
    // the header's rule.
    widget->setLayout(build());
}

QWidget* Box::emerge(QWidget* parent) const
{
    auto* widget = new QWidget(parent);
    attachTo(widget);
    return widget;
}

Column::Column(std::initializer_list<LayoutItem> items)
    : Box(true, QList<LayoutItem>(items))
{ }

Column::Column(QList<LayoutItem> items)
    : Box(true, std::move(items))
{ }

Column& Column::spacing(int spacing)
{
    m_spacing = spacing;
    return *this;
}

Column& Column::margins(int all)
{
    return margins(all, all, all, all);
}

Column& Column::margins(int left, int top, int right, int bottom)
{
    m_margins = QMargins(left, top, right, bottom);
    return *this;
}

Row::Row(std::initializer_list<LayoutItem> items)
    : Box(false, QList<LayoutItem>(items))
{ }

Row::Row(QList<LayoutItem> items)
    : Box(false, std::move(items))
{ }

Row& Row::spacing(int spacing)
{
    m_spacing = spacing;
    return *this;
}

Row& Row::margins(int all)
{
    return margins(all, all, all, all);
}

Row& Row::margins(int left, int top, int right, int bottom)
{
    m_margins = QMargins(left, top, right, bottom);
    return *this;
}

} // namespace Velmora::Layouting
