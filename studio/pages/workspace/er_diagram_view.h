#pragma once

#include "models/project_records.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace Velmora {

/// The project's tables drawn as an entity-relationship diagram in a pan-and-zoom viewer.
class ErDiagramView : public QWidget {
    Q_OBJECT
public:
    explicit ErDiagramView(QWidget* parent = nullptr);

    /// Lays out the tables (the accounts table marked as such) and fits the drawing in view.
    void setTables(const QList<TableInfo>& tables, const QString& accountsTable);
    /// Scales and centres the drawing so all of it shows.
    void fit();
};

} // namespace Velmora
