#pragma once

// What the projects tests share: developer tools faked as scripts on a PATH of the test's own,
// and a navigator whose "/workspace" records what it was opened with.

#include "core/tool_environment.h"
#include "models/workspace_args.h"
#include "navigator.h"
#include "route_names.h"

#include <QFile>
#include <QList>
#include <QMap>
#include <QTemporaryDir>

#include <any>
#include <memory>
#include <optional>

namespace Velmora::Test {

/// A folder of tool scripts that is the whole PATH of tool processes while the object lives:
/// each named tool answers "--version" with a version line and exits with the given code.
/// Tools not named are not found at all.
class FakeTools {
public:
    explicit FakeTools(const QMap<QString, int>& exitCodes)
    {
        for (auto it = exitCodes.cbegin(); it != exitCodes.cend(); ++it) {
            QFile script(m_dir.filePath(it.key()));
            if (!script.open(QIODevice::WriteOnly))
                qFatal("Could not write a fake tool.");
            script.write(
                QStringLiteral("#!/bin/sh\n[ \"$1\" = --version ] || exit 64\necho %1 1.0\nexit %2\n")
                    .arg(it.key())
                    .arg(it.value())
                    .toUtf8());
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_previous = ToolEnvironment::overlay();
        ToolEnvironment::setOverlay(QMap<QString, QString> { { QStringLiteral("PATH"), m_dir.path() } });
    }
    ~FakeTools() { ToolEnvironment::setOverlay(m_previous); }

    /// All four tools, answering.
    static QMap<QString, int> allThere()
    {
        return { { QStringLiteral("node"), 0 }, { QStringLiteral("npm"), 0 },
            { QStringLiteral("flutter"), 0 }, { QStringLiteral("git"), 0 } };
    }

private:
    QTemporaryDir m_dir;
    std::optional<QMap<QString, QString>> m_previous;
};

/// The studio's navigator with "/projects" open and a "/workspace" whose binding records the
/// WorkspaceArgs it was pushed with (and makes no controller).
struct RecordingNavigator {
    QList<WorkspaceArgs> opened;

    RecordingNavigator()
    {
        Navigator& navigator = Navigator::instance();
        navigator.reset();
        navigator.setRoutes({
            { Routes::projects, {}, {} },
            { Routes::workspace, {},
                [this](const std::any& arguments) -> std::unique_ptr<RouteScope> {
                    opened.append(std::any_cast<WorkspaceArgs>(arguments));
                    return nullptr;
                } },
        });
        navigator.offAllNamed(Routes::projects);
    }
    ~RecordingNavigator() { Navigator::instance().reset(); }
    RecordingNavigator(const RecordingNavigator&) = delete;
    RecordingNavigator& operator=(const RecordingNavigator&) = delete;
};

} // namespace Velmora::Test
