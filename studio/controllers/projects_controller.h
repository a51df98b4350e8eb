#pragma once

#include "models/project.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace Velmora {

/// The projects on disk: one folder per project under `projectsRoot` (the documents folder +
/// "Velmora/Projects"), each holding its velmora.json. `projects` lists them newest first.
/// For now it only lists; creating and deleting come with the projects screen.
class ProjectsController : public QObject {
    Q_OBJECT
public:
    /// An empty root means the user's documents folder + "Velmora/Projects" (tests pass their own).
    explicit ProjectsController(QString projectsRoot = {}, QObject* parent = nullptr);
    ~ProjectsController() override;

    /// Fixes the projects root, creates it and lists the projects.
    void onInit();

    const QList<VelmoraProject>& projects() const { return m_projects; }
    bool loading() const { return m_loading; }
    QString projectsRoot() const { return m_projectsRoot; }

    /// Reads every project folder again (off the UI thread). A folder whose file cannot be read
    /// is left out. A newer refresh supersedes one still running.
    QCoro::Task<> refreshProjects();

    static QString defaultProjectsRoot();
    /// Reads the projects under `root`, newest updatedAt first. Safe on any thread.
    static QList<VelmoraProject> readProjects(const QString& root);

Q_SIGNALS:
    void projectsChanged();
    void loadingChanged();

private:
    void setProjects(QList<VelmoraProject> projects);
    void setLoading(bool loading);

    QString m_projectsRoot;
    QList<VelmoraProject> m_projects;
    bool m_loading = false;
    quint64 m_generation = 0;
};

} // namespace Velmora
