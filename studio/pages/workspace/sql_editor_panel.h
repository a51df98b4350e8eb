#pragma once

#include "models/enums.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Velmora {

class CodeEditor;

/// The starting points the SQL editor offers, each built for the database kind.
enum class SqlExample { newTable, newColumn, renameColumn, index };

/// The example's SQL for the kind, on `table` (the first table, "customers" when there is none).
QString sqlExample(SqlExample example, DbType kind, const QString& table);
/// `text` with `example` added at the end: after the text without its trailing white space and
/// an empty line, or alone when the text is blank.
QString appendSqlExample(const QString& text, const QString& example);

/// The schema view's hand-written SQL: a header with what runs how, the four examples, a code
/// editor in SQL mode (Ctrl+Enter applies) and a footer with "Apply to database". The view owns
/// the text; the panel shows it and tells of edits, examples and requests to apply.
class SqlEditorPanel : public QWidget {
    Q_OBJECT
public:
    explicit SqlEditorPanel(QWidget* parent = nullptr);

    /// The database the statements run on: its name, kind, and the table the examples use.
    void setTarget(const QString& database, DbType kind, const QString& firstTable);
    /// Replaces the editor's text (text put in from outside: no `edited` follows).
    void setText(const QString& text);
    QString text() const;
    /// While busy, applying is refused: the button is disabled and Ctrl+Enter does nothing.
    void setBusy(bool busy);

    CodeEditor* editor() const { return m_editor; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* exampleButton(SqlExample example) const;
    QLabel* headerLabel() const { return m_header; }

Q_SIGNALS:
    /// The user changed the text.
    void edited(const QString& text);
    /// An example was chosen; the text with it appended.
    void exampleChosen(const QString& text);
    /// Apply was asked for (the button or Ctrl+Enter) while not busy.
    void applyRequested();

private:
    void choose(SqlExample example);

    CodeEditor* m_editor;
    QLabel* m_header;
    QLabel* m_intro;
    QPushButton* m_apply;
    QList<QPushButton*> m_examples;
    QString m_table = QStringLiteral("customers");
    DbType m_kind = DbType::mysql;
    bool m_busy = false;
    bool m_loading = false;
};

} // namespace Velmora
