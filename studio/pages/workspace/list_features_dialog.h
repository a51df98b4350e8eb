#pragma once

#include "models/working_records.h"

#include <QAbstractButton>
#include <QMap>
#include <QWidget>

class QLabel;

namespace Velmora {

class AppDialog;
class SegmentedTabs;
class WorkspaceController;

/// An on/off switch: a rounded track with a knob, in the accent colour when on.
class FeatureSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit FeatureSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};

/// The choice of a list page's paging and features: a three-way switch of the pagings with the
/// chosen one's description, then a switch per feature with its label and description, in the
/// fixed feature order.
class ListFeaturesForm : public QWidget {
    Q_OBJECT
public:
    ListFeaturesForm(const QString& intro, const ListChoice& start, QWidget* parent = nullptr);

    const ListChoice& choice() const { return m_choice; }
    SegmentedTabs* pagingTabs() const { return m_paging; }
    QLabel* pagingDescription() const { return m_pagingDescription; }
    FeatureSwitch* featureSwitch(ListFeature feature) const { return m_switches.value(feature); }

Q_SIGNALS:
    void choiceChanged();

private:
    void setPaging(ListPaging paging);

    ListChoice m_choice;
    SegmentedTabs* m_paging;
    QLabel* m_pagingDescription;
    QMap<ListFeature, FeatureSwitch*> m_switches;
};

/// The list page's choice as it stands.
ListChoice listChoiceOf(const PageSpec& page);

/// Opens "List features · " + the page's title over `parent`'s window, not awaited. Its confirm
/// button ("Apply to the code" for a written page, else "Save") is enabled only while the choice
/// differs from the page's and nothing runs. Confirming selects a written page, then changes
/// its list features. None when the page is not in the plan.
AppDialog* showListFeaturesDialog(WorkspaceController& workspace, const QString& pageId, QWidget* parent);

} // namespace Velmora
