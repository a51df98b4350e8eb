#pragma once

#include "models/project_records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace Velmora {

class VelmoraProject;

/// The nine design choices of a generated app, as the design dialog and the new-project flow
/// handle them.
struct AppDesign {
    QString seedColor; // empty: automatic
    std::optional<UiStyle> uiStyle;
    std::optional<NavLayout> navLayout;
    std::optional<SignInLayout> signInLayout;
    IconSet iconSet = IconSet::material;
    NoticeStyle noticeStyle = NoticeStyle::snackbar;
    AppTransition transition = AppTransition::platform;
    AppThemeMode themeMode = AppThemeMode::system;
    bool themeSwitch = true;

    static AppDesign of(const VelmoraProject& project);
    void applyTo(VelmoraProject& project) const;
    bool isDefault() const { return *this == AppDesign(); }
    bool operator==(const AppDesign&) const = default;
};

/// One project: what the user described, the design of the generated app, the database, the
/// schema as last read, the planned pages, the prompt history and what was done to it. Kept in
/// "velmora.json" in the project's folder; the database password lives in the credential store.
///
/// The record is plain data. A workspace owns one, changes it in place and saves it after each
/// change; the projects list loads one per folder.
class VelmoraProject {
public:
    static constexpr int kMaxPrompts = 200;
    static constexpr const char* kFileName = "velmora.json";

    QString uid;
    QString name;
    QString folder; // absolute; not stored
    QString conceptText;
    QString appName;
    QString frontend = QStringLiteral("flutter");
    QString backend = QStringLiteral("express");
    QString seedColor;
    QString logo;
    std::optional<NavLayout> navLayout;
    std::optional<UiStyle> uiStyle;
    std::optional<SignInLayout> signInLayout;
    AuthOptions authOptions;
    AppThemeMode themeMode = AppThemeMode::system;
    bool themeSwitch = true;
    NoticeStyle noticeStyle = NoticeStyle::snackbar;
    IconSet iconSet = IconSet::material;
    AppTransition transition = AppTransition::platform;
    DbSettings db;
    QList<TableInfo> tables;
    std::optional<AuthInfo> auth;
    QStringList roles;
    std::optional<PageSpec> signIn;
    QList<PageSpec> pages;
    QList<PromptEntry> prompts;
    bool scaffolded = false;
    int scaffoldVersion = 0;
    int apiPort = 0;
    std::optional<DeployInfo> deploy;
    std::optional<GitHubInfo> github;
    QString appVersion = QStringLiteral("1.0.0+1");
    Timestamp createdAt;
    Timestamp updatedAt;

    /// A new project in memory: a fresh uid, both dates now, everything else at its default.
    static VelmoraProject create(const QString& folder);

    /// Reads the project in `folder`. A missing or invalid uid is replaced by a fresh one and the
    /// file written back at once, keeping updatedAt. A password not found in the file is taken
    /// from the credential store. Throws ProjectException.
    static QCoro::Task<VelmoraProject> load(QString folder);

    /// What reading the file gives, without touching the disk or the credential store again.
    struct FileContents;
    /// Reads and decodes `folder`/velmora.json. Safe on any thread. Throws ProjectException.
    static FileContents readFile(const QString& folder);

    static VelmoraProject fromJson(const Json& json, const QString& folder, bool* uidReplaced = nullptr);
    Json toJson() const;
    /// The project file's bytes: the JSON form, two-space indent, and a final newline.
    QByteArray toFileBytes() const;

    /// Stamps updatedAt, writes the project file atomically (off the UI thread) and stores the
    /// database password in the credential store. Throws IoException.
    QCoro::Task<> save();

    QString projectFile() const;
    QString appDir() const;
    QString apiDir() const;
    /// Joins a "/"-separated project-relative path onto the folder. Throws ProjectException for
    /// a path that could leave the folder (empty, "." or ".." segments, "\", a leading "/", NUL).
    QString resolve(const QString& relative) const;
    static bool isSafeRelativePath(const QString& relative);

    /// The sign-in page first (when there is one), then the pages in order.
    QList<PageSpec*> codePages();
    QList<const PageSpec*> codePages() const;
    PageSpec* pageById(const QString& id);
    const PageSpec* pageById(const QString& id) const;

    void addPrompt(const QString& op, const QString& prompt, const QString& target = {});

    /// The identifiers the app's registration form asks for besides name and password.
    QList<LoginWith> registerWith() const { return registerWithFor(authOptions); }
    QList<LoginWith> registerWithFor(const AuthOptions& options) const;

    /// The credential store entry that holds this project's database password.
    static QString passwordKey(const QString& uid);

    static bool validAppVersion(const QString& text);
    static bool isValidUid(const QString& text);
    static QString newUid();

    bool operator==(const VelmoraProject&) const = default;
};

struct VelmoraProject::FileContents {
    VelmoraProject project;
    bool uidReplaced = false;
    QString storedUid; // as the file had it, before validation
    bool passwordInFile = false;
};

} // namespace Velmora
