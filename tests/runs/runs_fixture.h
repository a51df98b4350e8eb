#pragma once

// What the run tests share: a real environment for PTYs (the test stand-in for flutter first on
// PATH, npm kept offline), a generated project with a small Node API, and recorders.

#include "controllers/terminal_controller.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "embedded_terminal_controller.h"
#include "manual_delay.h"
#include "models/project.h"
#include "pty/pty_factory.h"
#include "pty/tol_pty_session.h"
#include "services/terminal/port_guard.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

namespace Velmora::Test {

/// How long a test waits for a real process before it gives up: a guard against hangs on a
/// busy machine, not a measure of anything.
constexpr int kGuardMs = 120000;

/// PTYs as the studio starts them, a plain shell, the stand-in flutter and an offline npm.
inline void prepareRunEnvironment()
{
    qputenv("SHELL", "/bin/sh");
    qputenv("ENV", "");
    qputenv("PS1", "$ ");
    const QByteArray path = qgetenv("PATH");
    const QByteArray bin = QDir(supportDir()).filePath(QStringLiteral("bin")).toLocal8Bit();
    if (!path.startsWith(bin + ':'))
        qputenv("PATH", bin + ':' + path);
    qputenv("npm_config_offline", "true");
    qputenv("npm_config_audit", "false");
    qputenv("npm_config_fund", "false");
    qputenv("npm_config_update_notifier", "false");
    qputenv("NO_UPDATE_NOTIFIER", "1");
    PtyFactory::installTolBackend();
    TolPtySession::setKillEscalationDelay(std::chrono::milliseconds(300));
}

/// What every run test starts from: isolated stores, a scratch folder and the studio's
/// TerminalController, registered. Its status refresh waits on the test and is let go at the end,
/// so no wait outlives a test.
struct RunsBed {
    IsolatedStores stores;
    QTemporaryDir dir;
    ManualDelay delays;
    TerminalController terminals;

    RunsBed()
    {
        terminals.setDelay(delays.delay());
        Registry::put<TerminalController>(&terminals);
    }
    ~RunsBed()
    {
        terminals.closeAll();
        delays.fireAll();
        Registry::clear();
    }
    RunsBed(const RunsBed&) = delete;
    RunsBed& operator=(const RunsBed&) = delete;
};

/// A scaffolded project "Shop" in `folder`: a Flutter app folder (pubspec.yaml) and an Express-
/// like API whose "dev" script runs node. The API reads its port from api/.env, listens on the
/// loopback address and prints a coloured line; its one dependency is a local package, so
/// `npm install` works offline and makes api/node_modules.
inline VelmoraProject nodeProject(const QString& folder, int port, const QString& devScript = {})
{
    VelmoraProject project = VelmoraProject::create(folder);
    project.name = QStringLiteral("Shop");
    project.scaffolded = true;
    project.scaffoldVersion = 19;
    project.apiPort = port;
    writeText(project.resolve(QStringLiteral("app/pubspec.yaml")), QStringLiteral("name: shop\n"));
    const QString dev = devScript.isEmpty() ? QStringLiteral("node src/server.js") : devScript;
    writeText(project.resolve(QStringLiteral("api/package.json")),
        QStringLiteral(R"({
  "name": "shop-api",
  "version": "1.0.0",
  "private": true,
  "scripts": { "dev": "%1" },
  "dependencies": { "tint": "file:vendor/tint" }
}
)")
            .arg(dev));
    writeText(project.resolve(QStringLiteral("api/vendor/tint/package.json")),
        QStringLiteral(R"({ "name": "tint", "version": "1.0.0", "main": "index.js" })"));
    writeText(project.resolve(QStringLiteral("api/vendor/tint/index.js")),
        QStringLiteral("module.exports = {\n"
                       "  green: (text) => `\\x1b[32m${text}\\x1b[0m`,\n"
                       "  cyan: (text) => `\\x1b[36m${text}\\x1b[0m`,\n"
                       "};\n"));
    writeText(project.resolve(QStringLiteral("api/src/server.js")),
        QStringLiteral(
            "const fs = require('fs');\n"
            "const http = require('http');\n"
            "const { green, cyan } = require('tint');\n"
            "const env = fs.readFileSync('.env', 'utf8');\n"
            "const port = Number((/^PORT=(\\d+)$/m.exec(env) || [])[1] || 3000);\n"
            "http.createServer((req, res) => res.end('ok')).listen(port, '127.0.0.1', () => {\n"
            "  console.log(green('✓') + ' API listening on ' + cyan('http://localhost:' + port));\n"
            "});\n"));
    writeText(project.resolve(QStringLiteral("api/.env")), QStringLiteral("PORT=%1\n").arg(port));
    return project;
}

/// A port of the API range that nothing listens on now.
inline int freeApiPort(int after = 0)
{
    for (int port = std::max(8810, after + 1); port <= 8899; ++port) {
        if (PortGuard::isFree(port))
            return port;
    }
    qFatal("no free port from 8810 to 8899");
}

/// The whole text of a session's terminal.
inline QString screenOf(const TerminalController& terminals, const QString& id)
{
    const TerminalSession* session = terminals.session(id);
    return session && session->controller ? session->controller->terminal()->bufferText() : QString();
}

inline QString stateName(TerminalRunState state)
{
    switch (state) {
    case TerminalRunState::idle:
        return QStringLiteral("idle");
    case TerminalRunState::starting:
        return QStringLiteral("starting");
    case TerminalRunState::running:
        return QStringLiteral("running");
    case TerminalRunState::stopped:
        return QStringLiteral("stopped");
    case TerminalRunState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

/// Records one session's state each time it changes ("running", "stopped -1", "failed 1"), and
/// the toasts, in one log.
class RunLog : public QObject {
public:
    RunLog(TerminalController& terminals, QString id)
        : m_terminals(terminals)
        , m_id(std::move(id))
    {
        connect(&terminals, &TerminalController::statusChanged, this, &RunLog::record);
        connect(&Toasts::instance(), &Toasts::posted, this,
            [this](Toasts::Kind kind, const QString& title, const QString& text) {
                entries << QStringLiteral("toast ") + Test::describeToast(kind, title, text);
            });
    }

    QStringList entries;

    /// The log without the toasts.
    QStringList states() const
    {
        QStringList only;
        for (const QString& entry : entries) {
            if (!entry.startsWith(QLatin1String("toast ")))
                only << entry;
        }
        return only;
    }
    QString last() const { return states().isEmpty() ? QString() : states().last(); }

private:
    void record()
    {
        const TerminalSession* session = m_terminals.session(m_id);
        QString line = session ? stateName(session->state) : QStringLiteral("none");
        if (session && session->exitCode && session->state != TerminalRunState::running)
            line += QLatin1Char(' ') + QString::number(*session->exitCode);
        if (line != m_last)
            entries << line;
        m_last = line;
    }

    TerminalController& m_terminals;
    QString m_id;
    QString m_last;
};

} // namespace Velmora::Test
