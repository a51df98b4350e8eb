#pragma once

#include "models/project_records.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace Velmora {

/// The last connection that worked, one per database kind, offered when a form switches to that
/// kind. Kept in the key-value store under "remembered_db_connections" as an object from the
/// kind's name to the settings without database and password; each password lives in the
/// credential store.
class RememberedConnections {
public:
    static constexpr const char* kStoreKey = "remembered_db_connections";

    /// Remembers host, port, user and password for the settings' kind. A password that an older
    /// version left in the key-value store moves to the credential store.
    static QCoro::Task<> remember(DbSettings settings);
    /// The remembered settings of a kind, with an empty database; without one, the kind's
    /// defaults (localhost, its default port, user "root", no password).
    static QCoro::Task<DbSettings> forType(DbType type);

    /// The credential store entry that holds a kind's remembered password.
    static QString passwordKey(DbType type);
};

} // namespace Velmora
