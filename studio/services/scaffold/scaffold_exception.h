#pragma once

#include <QString>

#include <stdexcept>

namespace Velmora {

/// A step of creating or upgrading the generated app failed. `message` is one line for the
/// user ("npm install failed. Is Node.js installed?"); `output` is what the command printed.
class ScaffoldException : public std::runtime_error {
public:
    ScaffoldException(QString message, QString output = {});

    const QString& message() const { return m_message; }
    const QString& output() const { return m_output; }

private:
    QString m_message;
    QString m_output;
};

} // namespace Velmora
