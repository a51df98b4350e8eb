#pragma once

#include <QList>
#include <QMargins>
#include <Qt>

#include <initializer_list>
#include <memory>

class QBoxLayout;
class QLayout;
class QWidget;

/// A small builder that keeps layout code short and shaped like the screen:
///
///     Column {
///         Row { logo, title, Stretch {}, closeButton }.spacing(8),
///         Space { 12 },
///         body,
///     }.margins(20).attachTo(this);
///
/// Items are widgets, layouts, nested rows and columns, fixed gaps (Space) and stretches.
namespace Velmora::Layouting {

struct Space {
    int size = 0;
};

struct Stretch {
    int factor = 1;
};

class Column;
class Row;

class LayoutItem {
public:
    LayoutItem(QWidget* widget);
    LayoutItem(QLayout* layout);
    LayoutItem(Space space);
    LayoutItem(Stretch stretch);
    LayoutItem(const Column& column);
    LayoutItem(const Row& row);

    /// The item with a stretch factor in its row or column.
    LayoutItem& stretch(int factor);
    /// The item aligned inside its cell.
    LayoutItem& align(Qt::Alignment alignment);

private:
    friend class Box;
    enum class Kind { widget, layout, space, stretch, box };
    Kind m_kind = Kind::space;
    QWidget* m_widget = nullptr;
    QLayout* m_layout = nullptr;
    int m_value = 0;
    int m_stretch = 0;
    Qt::Alignment m_alignment;
    std::shared_ptr<const class Box> m_box;
};

/// A widget with a stretch factor: `Row { label, stretched(field), button }`.
LayoutItem stretched(QWidget* widget, int factor = 1);
/// A widget aligned inside its cell.
LayoutItem aligned(QWidget* widget, Qt::Alignment alignment);

/// The children with a fixed gap between neighbours; fewer than two come back as they are.
QList<LayoutItem> spaced(int gap, QList<LayoutItem> items);

class Box {
public:
    /// A fresh layout holding the items.
    QBoxLayout* build() const;
    /// Sets the layout on `widget` (which must not have one yet).
    void attachTo(QWidget* widget) const;
    /// A new plain widget holding the layout.
    QWidget* emerge(QWidget* parent = nullptr) const;

protected:
    Box(bool vertical, QList<LayoutItem> items);
    bool m_vertical;
    QList<LayoutItem> m_items;
    int m_spacing = 0;
    QMargins m_margins;
};

class Column : public Box {
public:
    Column(std::initializer_list<LayoutItem> items);
    explicit Column(QList<LayoutItem> items);
    Column& spacing(int spacing);
    Column& margins(int all);
    Column& margins(int left, int top, int right, int bottom);
};

class Row : public Box {
public:
    Row(std::initializer_list<LayoutItem> items);
    explicit Row(QList<LayoutItem> items);
    Row& spacing(int spacing);
    Row& margins(int all);
    Row& margins(int left, int top, int right, int bottom);
};

} // namespace Velmora::Layouting
