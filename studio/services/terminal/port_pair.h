#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace Velmora {

/// The two development ports of a project: its API's and its app's (the web UI's).
/// Stored as {"api": integer, "ui": integer}.
struct PortPair {
    int api = 0;
    int ui = 0;

    bool operator==(const PortPair&) const = default;

    Json toJson() const;
    /// None unless the value is an object whose "api" and "ui" both pass parsePort.
    static std::optional<PortPair> fromJson(const Json& value);
};

/// An integer, or a text that reads as one after trimming; only when it lies from 1 to 65535.
std::optional<int> parsePort(const Json& value);
std::optional<int> parsePort(const QString& text);

} // namespace Velmora
