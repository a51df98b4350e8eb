#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

/// The Velmora session token, kept under "session_token" in the user's credential store. It is
/// what every Velmora service client sends as its bearer token; it is never shown or logged.
namespace Velmora::SessionToken {

inline constexpr const char* kKey = "session_token";

/// The stored token, empty when signed out. A token still left in the key-value store by an
/// older studio is moved to the credential store first.
QCoro::Task<QString> read();
QCoro::Task<> store(QString token);
QCoro::Task<> remove();

} // namespace Velmora::SessionToken
