#pragma once

#include "services/terminal/port_pair.h"

#include <QMap>
#include <QString>

#include <optional>

namespace Velmora {

/// Hands each project a pair of development ports and remembers it.
///
/// The registry lives in the key-value store under "project_dev_ports": a JSON object from
/// project key (the name trimmed and lower-cased) to its PortPair. A project keeps its stored
/// pair on every later claim; a new pair takes the first ports of the ranges that no other
/// project holds and that are free now.
class PortAllocator {
public:
    static constexpr int kApiFirst = 8810;
    static constexpr int kApiLast = 8899;
    static constexpr int kUiFirst = 5173;
    static constexpr int kUiLast = 5272;
    static constexpr const char* kRegistryKey = "project_dev_ports";

    /// The stored pairs by project key. Entries that are not valid pairs are left out; a value
    /// that cannot be read gives an empty registry.
    static QMap<QString, PortPair> registry();

    /// The project's pair, recorded. `preferApi` is taken as the API port as it is.
    static PortPair claim(const QString& projectName, std::optional<int> preferApi = std::nullopt);

    /// Forgets the project's pair, so its ports go to the next new project. Nothing is written
    /// when the project has none.
    static void release(const QString& projectName);

    /// The key of another project whose pair uses the port, or none.
    static std::optional<QString> claimedByOther(const QString& projectName, int port);

    static QString projectKey(const QString& projectName) { return projectName.trimmed().toLower(); }
};

} // namespace Velmora
