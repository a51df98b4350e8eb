#include "pages/workspace/er_diagram_view.h"

namespace Velmora {

ErDiagramView::ErDiagramView(QWidget* parent)
    : QWidget(parent)
{ }

void ErDiagramView::setTables(const QList<TableInfo>& tables, const QString& accountsTable)
{
    Q_UNUSED(tables);
    Q_UNUSED(accountsTable);
}

void ErDiagramView::fit()
{ }

} // namespace Velmora
