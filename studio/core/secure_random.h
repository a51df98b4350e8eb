#pragma once

#include <QByteArray>
#include <QString>

namespace Velmora::SecureRandom {

/// n bytes from the operating system's cryptographically secure source.
QByteArray bytes(int n);
/// n random bytes written as 2n lower-case hexadecimal digits.
QString hex(int n);

} // namespace Velmora::SecureRandom
