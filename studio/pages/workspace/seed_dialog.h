#pragma once

#include "models/project_records.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Velmora {

class AppDialog;
class WorkspaceController;

/// Which tables the sample-data dialog fills. All are ticked at first. A table requires each
/// other table one of its columns links to when that column is neither nullable nor has a
/// default. Ticking a table ticks the empty tables it requires (and theirs); unticking an empty
/// table unticks the tables that require it (and theirs). A table with rows pulls and pushes
/// nothing. A table without a count (not counted yet, or the count failed) counts as empty.
class SeedSelection {
public:
    explicit SeedSelection(QList<TableInfo> tables, QString accountsTable = {});

    /// The row counts by table; -1 for a count that failed.
    void setCounts(QMap<QString, qint64> counts);
    bool countsLoaded() const { return m_countsLoaded; }

    const QList<TableInfo>& tables() const { return m_tables; }
    /// The tables of the project this one requires, in column order.
    QStringList required(const QString& table) const;
    bool isEmpty(const QString& table) const;

    bool isTicked(const QString& table) const { return m_ticked.contains(table); }
    void setTicked(const QString& table, bool ticked);
    void tick(const QString& table);
    void untick(const QString& table);
    void selectAll();
    void clear();

    /// The ticked tables in schema order.
    QStringList ticked() const;
    qsizetype tickedCount() const { return m_ticked.size(); }
    bool allTicked() const { return m_ticked.size() == m_tables.size(); }
    /// What to seed: none for every table, else the ticked ones.
    std::optional<QStringList> only() const;

    /// "2 of 5 tables".
    QString countLine() const;
    /// The row's subtitle: its rows, what it needs and whether it holds the sign-in accounts.
    QString subtitle(const QString& table) const;
    /// "Fill all tables" or "Fill n table(s)".
    QString confirmLabel() const;

private:
    bool exists(const QString& table) const;

    QList<TableInfo> m_tables;
    QString m_accounts;
    QMap<QString, qint64> m_counts;
    bool m_countsLoaded = false;
    QSet<QString> m_ticked;
};

/// Where the dialog's row counts come from: the workspace's `tableRowCounts` unless given.
using RowCounts = std::function<QCoro::Task<QMap<QString, qint64>>()>;

/// Opens "Add sample data" over `parent`'s window, not awaited: one ticked row per table of the
/// project with its row count (loaded once as it opens) and needs. Confirming seeds the ticked
/// tables (all of them: no list).
AppDialog* showSeedDialog(WorkspaceController& workspace, QWidget* parent, RowCounts counts = {});

} // namespace Velmora
