#pragma once

#include "models/project_records.h"

#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Velmora {

class SegmentedTabs;

namespace Internal {
class ClampedLabel;
class SpinningIcon;
} // namespace Internal

struct DbSettingsFormOptions {
    /// The kind of server cannot be changed.
    bool lockType = false;
    /// The database is picked from the server's list instead of typed as a new name.
    bool pickExisting = false;
};

/// The connection form of the database dialogs: the kind of server, host and port, user and
/// password, whether TLS is required, the database, and a connection test.
///
/// The form edits a DbSettings object that the caller owns, in place: every edit writes all the
/// fields into it (host, user and database trimmed; a port that does not parse becomes the
/// kind's default), so the caller reads the result from its own object when the dialog closes.
/// The settings must outlive the form.
///
/// With `pickExisting` the database is picked from the server's list (a filterable drop-down
/// that lists the databases when the form opens, when the field gets the focus with nothing
/// listed, and after a change of kind); without it the database is typed as a new name. With
/// `lockType` the kind cannot be changed. Server calls run off the UI thread and are awaited;
/// an answer that comes back after the form is gone, or after a newer request, is dropped.
class DbSettingsForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lockType READ lockType WRITE setLockType)
    Q_PROPERTY(bool pickExisting READ pickExisting WRITE setPickExisting)
public:
    using Options = DbSettingsFormOptions;

    /// The tallest the database menu gets.
    static constexpr int kMenuMaxHeight = 300;
    /// The most lines the test's message takes.
    static constexpr int kMessageLines = 3;

    explicit DbSettingsForm(DbSettings& settings, Options options = {}, QWidget* parent = nullptr);
    ~DbSettingsForm() override;

    DbSettings& settings() const { return *m_settings; }

    bool lockType() const { return m_lockType; }
    void setLockType(bool locked);
    bool pickExisting() const { return m_pickExisting; }
    void setPickExisting(bool pick);

    // What the form shows.
    bool isListing() const { return m_listing; }
    bool isTesting() const { return m_testing; }
    const QStringList& databases() const { return m_databases; }
    /// The last test's result; empty when there is none.
    const QString& message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }

    /// Switches to another kind of server: host, port, user, password and "Require TLS" become
    /// the remembered connection of that kind, the database name stays, the message and the list
    /// are cleared, and with `pickExisting` the databases are listed again. Ignored with
    /// `lockType`.
    QCoro::Task<> changeType(DbType type);
    /// Lists the server's databases (only with `pickExisting`; skipped while a listing runs or
    /// when host or user is empty). A failure keeps the previous list.
    QCoro::Task<> listDatabases();
    /// Connects to the server and says how it went; a connection that works is remembered.
    QCoro::Task<> testConnection();

    /// Shows a list and a message as if a listing and a test had given them (pictures of the
    /// screen are made this way, with no server).
    void showState(const QStringList& databases, const QString& message, bool isError);

Q_SIGNALS:
    /// The settings changed through the form.
    void edited();
    void listingChanged();
    void testingChanged();
    void databasesChanged();
    void messageChanged();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Puts the settings' values into the fields.
    void fillFields();
    /// Writes every field into the settings.
    void writeFields();
    QString databaseText() const;
    void setDatabaseText(const QString& text);

    void setListing(bool listing);
    void setTesting(bool testing);
    void setDatabases(QStringList databases);
    void setMessage(const QString& text, bool isError);
    void refreshDatabaseField();

    DbSettings* m_settings;
    bool m_lockType = false;
    bool m_pickExisting = false;

    SegmentedTabs* m_type;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_requireTls;
    QLabel* m_newDatabaseLabel;
    QLineEdit* m_newDatabase;
    QLabel* m_pickDatabaseLabel;
    QComboBox* m_pickDatabase;
    QAction* m_listingAction;
    QPushButton* m_test;
    Internal::ClampedLabel* m_messageLabel;
    Internal::SpinningIcon* m_testSpinner;
    Internal::SpinningIcon* m_listSpinner;

    bool m_filling = false;
    bool m_opened = false;
    bool m_listing = false;
    bool m_testing = false;
    QStringList m_databases;
    QString m_message;
    bool m_messageIsError = false;
    // Raised by every request of a kind; an answer for an older number is dropped.
    int m_typeGeneration = 0;
    int m_listGeneration = 0;
    int m_testGeneration = 0;
};

} // namespace Velmora
