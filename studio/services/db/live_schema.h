#pragma once

#include "core/json.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Velmora {

/// The schema of a deployed app's database as the deploy service reports it: each table with
/// its column names, and its foreign keys as "<table>.<constraint name>". Compared with the
/// local database when a migration is planned.
struct LiveSchema {
    QMap<QString, QStringList> tables;
    QSet<QString> foreignKeys;

    /// Reads {"tables": {name: [column, ...]}, "foreignKeys": [text, ...]} leniently: missing or
    /// null parts are empty, and keys and items that are not texts are taken in their text form.
    static LiveSchema fromJson(const Json& json);
    bool operator==(const LiveSchema&) const = default;
};

} // namespace Velmora
