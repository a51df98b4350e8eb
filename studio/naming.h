#pragma once

#include <QString>

namespace Velmora {

/// The folder, database and identifier form of a name: lower-case words and digits joined by
/// single "_" ("  My Shop 2!" -> "my_shop_2"); "app" when nothing is left.
QString slugify(const QString& text);

/// "order__line_items" -> "OrderLineItems".
QString pascalCase(const QString& text);

} // namespace Velmora
