#pragma once

#include "service/account_service.h"
#include "service/connection_guard.h"

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace Velmora::Service {

/// How the service runs. Each value comes from a command-line flag, else from its environment
/// variable, else from its default.
struct ServiceOptions {
    QHostAddress listenAddress { QHostAddress::LocalHost };
    quint16 port = 0;
    QString dataFolder;
    QString backend = QStringLiteral("scripted");
    QString scriptsFolder; // empty: the built-in demo answers
    HttpLimits limits;
    SignInSettings signIn;
    std::chrono::milliseconds shutdownGrace { 10'000 };

    /// The address clients use: "http://127.0.0.1:8760/".
    QString baseUrl(quint16 boundPort) const;
};

/// What the command line asks for.
struct Command {
    enum class Kind { Serve, IssueToken, Help, Version, Error };

    Kind kind = Kind::Serve;
    ServiceOptions options;
    Identity identity; // issue-token: the account to open a session for
    QString text; // the help text, or the error
};

/// Reads the arguments (the program name first) and the environment. Never exits.
Command parseCommand(const QStringList& arguments, const QProcessEnvironment& environment);

/// The data folder used when none is given.
QString defaultDataFolder();

} // namespace Velmora::Service
