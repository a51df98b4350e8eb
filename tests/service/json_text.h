#pragma once

#include "core/json.h"

/// A JSON value as its compact text, so that QCOMPARE can compare and print it.
inline QByteArray asText(const Velmora::Json& json)
{
    return Velmora::dumpJson(json);
}
