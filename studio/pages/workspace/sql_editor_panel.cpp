/*
 * Provides the SQL editor panel and its example snippets. sqlExample builds a starter statement
 * for the database kind on a given table, and appendSqlExample adds it to the current text. The
 * panel does not insert the example itself: it emits the result through exampleChosen, and the
 * owner puts it in with setText. Text the user types comes out as edited, while setText suppresses
 * that signal through m_loading. The busy flag gates both ways of applying, the button and
 * Ctrl+Enter.
 */
#include "pages/workspace/sql_editor_panel.h"

#include "editors/code_editor.h"
#include "models/enum_traits.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace Velmora {

using namespace Layouting;

namespace {

QString rightTrimmed(const QString& text)
{
    // Only trailing white space is removed and leading space is kept, so "a;\n\n  " becomes "a;".
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QString sqlExample(SqlExample example, DbType kind, const QString& table)
{
    // Every kind other than postgres gets the MySQL-style text.
    const bool postgres = kind == DbType::postgres;
    switch (example) {
    case SqlExample::newTable:
        // Postgres declares the link inline with REFERENCES; the other form adds a table-level
        // FOREIGN KEY clause. Both fill %1 with the table, so "customers" gives customers_id
        // referencing customers(id).
        if (postgres)
            return QStringLiteral("CREATE TABLE notes (\n"
                                  "  id SERIAL PRIMARY KEY,\n"
                                  "  %1_id INTEGER NOT NULL REFERENCES %1(id),\n"
                                  "  body TEXT NOT NULL,\n"
                                  "  created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP\n"
                                  ");\n")
                .arg(table);
        return QStringLiteral("CREATE TABLE notes (\n"
                              "  id INT AUTO_INCREMENT PRIMARY KEY,\n"
                              "  %1_id INT NOT NULL,\n"
                              "  body TEXT NOT NULL,\n"
                              "  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                              "  FOREIGN KEY (%1_id) REFERENCES %1(id)\n"
                              ");\n")
            .arg(table);
    case SqlExample::newColumn:
        return QStringLiteral("ALTER TABLE %1 ADD COLUMN phone VARCHAR(40) NULL;\n").arg(table);
    case SqlExample::renameColumn:
        return QStringLiteral("ALTER TABLE %1 RENAME COLUMN phone TO mobile;\n").arg(table);
    case SqlExample::index:
        return QStringLiteral("-- A column you often filter or sort by.\n"
                              "CREATE INDEX idx_%1_phone ON %1 (phone);\n")
            .arg(table);
    }
    // Reached only for a value outside the enum, and gives an empty string.
    return {};
}

QString appendSqlExample(const QString& text, const QString& example)
{
    const QString kept = rightTrimmed(text);
    // With "SELECT 1;\n  " and an example X, the result is "SELECT 1;\n\nX"; blank or
    // whitespace-only text gives X alone.
    return kept.isEmpty() ? example : kept + QStringLiteral("\n\n") + example;
}

SqlEditorPanel::SqlEditorPanel(QWidget* parent)
    : QWidget(parent)
    , m_editor(new CodeEditor)
    , m_header(makeLabel(QString(), QStringLiteral("heading")))
    , m_intro(makeWrappedLabel(QString(), QStringLiteral("muted")))
    , m_apply(
          makeButton(QStringLiteral("Apply to database"), QStringLiteral("filled"), QStringLiteral("play")))
{
    setObjectName(QStringLiteral("sqlEditorPanel"));
    m_header->setObjectName(QStringLiteral("sqlEditorHeader"));
    m_apply->setObjectName(QStringLiteral("sqlApply"));
    m_apply->setToolTip(QStringLiteral("Ctrl+Enter"));
    m_editor->setObjectName(QStringLiteral("sqlEditor"));
    m_editor->setLanguage(CodeEditor::Language::sql);
    m_editor->setRunEnabled(true);
    m_editor->setMinimumHeight(180);
    m_editor->setMarginWidth(0, QStringLiteral("00000"));

    const QList<QPair<SqlExample, QString>> examples {
        { SqlExample::newTable, QStringLiteral("New table") },
        { SqlExample::newColumn, QStringLiteral("New column") },
        { SqlExample::renameColumn, QStringLiteral("Rename column") },
        { SqlExample::index, QStringLiteral("Index") },
    };
    auto* exampleRow = Row { makeLabel(QStringLiteral("Start from an example:"), QStringLiteral("soft")) }
                           .spacing(8)
                           .build();
    // Buttons are appended in enum order, which exampleButton relies on when it indexes m_examples
    // by the enum's integer value.
    for (const auto& [example, label] : examples) {
        QPushButton* button = makeButton(label, QString(), QStringLiteral("plus"));
        button->setObjectName(QStringLiteral("sqlExample"));
        // A click only emits exampleChosen; the editor's text changes when the owner calls
        // setText.
        connect(button, &QPushButton::clicked, this, [this, example] { choose(example); });
        m_examples.append(button);
        exampleRow->addWidget(button);
    }
    exampleRow->addStretch(1);

    auto* editorFrame = new StudioCard;
    editorFrame->setObjectName(QStringLiteral("sqlEditorFrame"));
    editorFrame->setColor(ColorRef("code"));
    editorFrame->setBorderColor(ColorRef("border"));
    editorFrame->setPadding(1);
    editorFrame->setRadius(10);
    Column { m_editor }.attachTo(editorFrame);

    Column {
        m_header,
        m_intro,
        Space { 4 },
        exampleRow,
        Space { 4 },
        stretched(editorFrame),
        Row {
            stretched(makeWrappedLabel(
                QStringLiteral("Runs on your development database only. Not sure how to write "
                               "it? Describe the change in the AI box above."),
                QStringLiteral("muted"))),
            m_apply,
        }
            .spacing(16),
    }
        .spacing(8)
        .attachTo(this);

    connect(m_editor, &CodeEditor::edited, this, [this](const QString& text) {
        // m_loading is true only while setText runs, so text put in from outside is not echoed
        // back as a user edit.
        if (!m_loading)
            Q_EMIT edited(text);
    });
    connect(m_editor, &CodeEditor::runRequested, this, [this] {
        // The editor's run request and the button share this busy check, so neither path applies
        // while work is running.
        if (!m_busy)
            Q_EMIT applyRequested();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT applyRequested();
    });
    // The panel starts with no database name, MySQL and the "customers" fallback until the owner
    // calls setTarget.
    setTarget(QString(), DbType::mysql, QString());
}

void SqlEditorPanel::setTarget(const QString& database, DbType kind, const QString& firstTable)
{
    m_kind = kind;
    // An empty first table falls back to "customers", so the examples always name some table.
    m_table = firstTable.isEmpty() ? QStringLiteral("customers") : firstTable;
    m_header->setText(QStringLiteral("Write and run your own SQL on ") + database);
    m_intro->setText(QStringLiteral("Type ") + enumLabel(kind)
        + QStringLiteral(" statements below and press Apply to database (Ctrl + Enter): CREATE TABLE, ALTER "
                         "TABLE, CREATE INDEX, INSERT, UPDATE or DELETE. End each statement with a "
                         "semicolon; they run in order and stop at the first error. Afterwards Velmora "
                         "reads the tables again and regenerates the API models. Results of SELECT "
                         "queries are not shown here, and DROP or DELETE cannot be undone."));
}

void SqlEditorPanel::setText(const QString& text)
{
    // Identical text is skipped, so the editor is not reset when the owner feeds back text it just
    // emitted.
    if (m_editor->text() == text)
        return;
    m_loading = true;
    m_editor->setText(text);
    m_loading = false;
}

QString SqlEditorPanel::text() const
{
    return m_editor->text();
}

void SqlEditorPanel::setBusy(bool busy)
{
    m_busy = busy;
    // Only the button can be disabled; Ctrl+Enter is blocked by m_busy in the runRequested
    // handler.
    m_apply->setEnabled(!busy);
}

QPushButton* SqlEditorPanel::exampleButton(SqlExample example) const
{
    // QList::value gives nullptr for an index out of range rather than failing.
    return m_examples.value(int(example));
}

void SqlEditorPanel::choose(SqlExample example)
{
    // The example is built from the editor's current text and the kind and table of the last
    // setTarget, so it lands after whatever the user has typed.
    Q_EMIT exampleChosen(appendSqlExample(m_editor->text(), sqlExample(example, m_kind, m_table)));
}

} // namespace Velmora
