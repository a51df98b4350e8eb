#pragma once

#include "models/project_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Velmora {

/// How the tables changed between two reads of the live schema, and which written pages use
/// the touched tables, so they can be brought up to date.
struct SchemaChange {
    QStringList lines; // one per touched table: new or changed first (schema order), then dropped
    QStringList pages; // ids of written pages that use a touched table, sign-in page first

    bool hasNewTables() const;
    /// What the app-wide change is asked to do about it.
    QString instruction() const;

    /// The change, or none when nothing differs. `pages` are the code pages in their order.
    static std::optional<SchemaChange> between(
        const QList<TableInfo>& before, const QList<TableInfo>& after, const QList<const PageSpec*>& pages);

    bool operator==(const SchemaChange&) const = default;
};

} // namespace Velmora
