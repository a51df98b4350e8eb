/*
 * One shared table, created on first use by the function-local static.
 */
#include "widgets/screen_table.h"

namespace Velmora {

ScreenTable& ScreenTable::instance()
{
    static ScreenTable table;
    return table;
}

} // namespace Velmora
