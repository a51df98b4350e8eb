#pragma once

#include "widgets/studio/basics.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Velmora {

class ComposerOption;
class ProjectsScreenController;

/// The projects screen's composer: the project name, the description, the options (database,
/// sample data when describing, design) and the start button. It shows the screen controller's
/// state and writes the fields back into it as they are edited. Ctrl+Enter anywhere inside it
/// starts, as the button does.
class ProjectComposer : public StudioCard {
    Q_OBJECT
public:
    static constexpr int kDescribeLines = 8;
    static constexpr int kDatabaseMinLines = 4;
    static constexpr int kDatabaseMaxLines = 8;

    explicit ProjectComposer(ProjectsScreenController& screen, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    ComposerOption* databaseOption() const { return m_database; }
    ComposerOption* sampleDataOption() const { return m_sampleData; }
    ComposerOption* designOption() const { return m_design; }
    QPushButton* startButton() const { return m_start; }

Q_SIGNALS:
    void startRequested();
    void databaseOptionClicked();
    void designOptionClicked();

private:
    void refresh();
    void fitDescription();
    int descriptionHeight(int lines) const;

    ProjectsScreenController& m_screen;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    ComposerOption* m_database;
    ComposerOption* m_sampleData;
    ComposerOption* m_design;
    QPushButton* m_start;
};

} // namespace Velmora
