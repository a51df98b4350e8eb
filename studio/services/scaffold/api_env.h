#pragma once

#include "models/project.h"

#include <QString>

#include <stdexcept>

namespace Velmora {

/// A value of the project cannot be written to the API's environment file. The message names
/// the key and says why.
class ApiEnvException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The API's environment file, `api/.env`: written whole from the project each time, keeping
/// the signing secret, the mail and SMS settings and any key the studio does not write.
namespace ApiEnv {

/// The file's text for `project`, given the text of the file it replaces (empty when none).
/// Every value reads back exactly under dotenv. Throws ApiEnvException for a value no form
/// can hold (a line break).
QString build(const VelmoraProject& project, const QString& existing);

/// A fresh signing secret: 24 random bytes as 48 lower-case hexadecimal digits.
QString newSecret();

} // namespace ApiEnv
} // namespace Velmora
