/*
 * Builds an exception whose what() text is the message, plus the output on a new line when there
 * is any; both parts are also kept separately.
 */
#include "services/scaffold/scaffold_exception.h"

namespace Velmora {

namespace {
std::string textForm(const QString& message, const QString& output)
{
    return (output.isEmpty() ? message : message + QLatin1Char('\n') + output).toStdString();
}
} // namespace

ScaffoldException::ScaffoldException(QString message, QString output)
    : std::runtime_error(textForm(message, output))
    , m_message(std::move(message))
    , m_output(std::move(output))
{ }

} // namespace Velmora
