/*
 * Keeps each project's pair of development ports in one JSON object in the key-value store, which
 * is read afresh on every call and rewritten whole after a change. claim, release and
 * claimedByOther all go through readRegistry and writeRegistry, which keep entries in their stored
 * order. A new port is the first in its range that no other project holds and PortGuard reports
 * free.
 */
#include "services/terminal/port_allocator.h"

#include "core/key_value_store.h"
#include "services/terminal/port_guard.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace Velmora {

namespace {

using Entries = std::vector<std::pair<QString, PortPair>>;

// The registry in its stored order, so rewriting it keeps the other projects where they were.
Entries readRegistry()
{
    const std::optional<QString> value
        = KeyValueStore::instance().string(QString::fromLatin1(PortAllocator::kRegistryKey));
    // A missing or blank value counts as an empty registry, not a parse error.
    if (!value || value->trimmed().isEmpty())
        return {};
    Json json;
    try {
        json = parseJson(value->toUtf8());
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[PortAllocator] could not read the registry: ")
                + QString::fromUtf8(error.what());
        return {};
    }
    if (!json.is_object())
        return {};
    Entries entries;
    // Entries that fail PortPair::fromJson are dropped here, so the next write leaves them out of
    // the store.
    for (const auto& [key, pair] : json.items()) {
        if (const std::optional<PortPair> parsed = PortPair::fromJson(pair))
            entries.emplace_back(toQ(key), *parsed);
    }
    return entries;
}

void writeRegistry(const Entries& entries)
{
    Json json = Json::object();
    for (const auto& [key, pair] : entries)
        json[toStd(key)] = pair.toJson();
    KeyValueStore::instance().setString(QString::fromLatin1(PortAllocator::kRegistryKey), dumpJsonText(json));
}

int firstFree(int first, int last, const QSet<int>& taken)
{
    for (int port = first; port <= last; ++port) {
        if (!taken.contains(port) && PortGuard::isFree(port))
            return port;
    }
    qDebug().noquote()
        << QStringLiteral("[PortAllocator] no free port in %1-%2; falling back to %1").arg(first).arg(last);
    // When the whole range is taken, the first port is still returned, and claim records it like
    // any other.
    return first;
}

} // namespace

QMap<QString, PortPair> PortAllocator::registry()
{
    QMap<QString, PortPair> map;
    for (const auto& [key, pair] : readRegistry())
        map.insert(key, pair);
    return map;
}

PortPair PortAllocator::claim(const QString& projectName, std::optional<int> preferApi)
{
    const QString key = projectKey(projectName);
    Entries entries = readRegistry();

    // These are the ports of every other project; the project's own stored pair is kept apart so
    // it can keep them.
    QSet<int> taken;
    std::optional<PortPair> stored;
    for (const auto& [otherKey, pair] : entries) {
        if (otherKey == key) {
            stored = pair;
            continue;
        }
        taken.insert(pair.api);
        taken.insert(pair.ui);
    }

    PortPair pair;
    if (preferApi)
        pair.api = *preferApi;
    else if (stored)
        pair.api = stored->api;
    else
        pair.api = firstFree(kApiFirst, kApiLast, taken);
    // Adding the chosen API port keeps the UI search from picking it: preferApi 5173 with nothing
    // stored gives a UI port of 5174 or later.
    taken.insert(pair.api);
    // A stored project keeps its UI port even when preferApi replaces its API port.
    pair.ui = stored ? stored->ui : firstFree(kUiFirst, kUiLast, taken);

    // A blank name (empty key) is never recorded, and an unchanged pair skips the write; with
    // stored {8810, 5173}, a claim without preference returns that pair as it is.
    if (!key.isEmpty() && stored != pair) {
        auto existing = std::find_if(
            entries.begin(), entries.end(), [&key](const auto& entry) { return entry.first == key; });
        if (existing != entries.end())
            existing->second = pair;
        else
            entries.emplace_back(key, pair);
        writeRegistry(entries);
    }
    return pair;
}

void PortAllocator::release(const QString& projectName)
{
    const QString key = projectKey(projectName);
    Entries entries = readRegistry();
    const auto firstRemoved = std::remove_if(
        entries.begin(), entries.end(), [&key](const auto& entry) { return entry.first == key; });
    if (firstRemoved == entries.end())
        return;
    entries.erase(firstRemoved, entries.end());
    writeRegistry(entries);
}

std::optional<QString> PortAllocator::claimedByOther(const QString& projectName, int port)
{
    const QString key = projectKey(projectName);
    for (const auto& [otherKey, pair] : readRegistry()) {
        // The project's own pair is skipped.
        if (otherKey != key && (pair.api == port || pair.ui == port))
            return otherKey;
    }
    return std::nullopt;
}

} // namespace Velmora
