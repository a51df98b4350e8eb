// Writes the generated API of a project with 100 tables and 50 pages into a folder, and one route
// file per page that lists its table as the AI's route files do: the API the benchmark starts.
// Usage: bench_api_shell_prepare FOLDER
#include "services/scaffold/scaffold_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace Velmora;

// Builds the whole project in memory, has ScaffoldService write its API, then writes one route
// file per page; it returns 64 on a wrong argument count and 1 when a route file cannot be opened.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the target folder, is accepted; anything else prints the usage line
    // and stops before any file is touched.
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_api_shell_prepare FOLDER\n");
        return 64;
    }
    // The folder is made absolute against the current directory, so every later project.resolve
    // call yields a full path.
    VelmoraProject project = VelmoraProject::create(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    project.name = QStringLiteral("Bench");
    project.db.type = DbType::postgres;
    project.tables << TableInfo { QStringLiteral("users"),
        { ColumnInfo { QStringLiteral("id"), QStringLiteral("integer"), false, true, true, true, {} },
            ColumnInfo { QStringLiteral("email"), QStringLiteral("character varying(200)"), false, false, false, false, {} },
            ColumnInfo { QStringLiteral("password_hash"), QStringLiteral("character varying(100)"), false, false, false, false, {} },
            ColumnInfo { QStringLiteral("name"), QStringLiteral("character varying(100)"), true, false, false, false, {} } } };
    // Starting at 1 gives 99 tables beside users, 100 in all, named with two zero-padded digits: i
    // = 7 gives t_07, i = 99 gives t_99.
    for (int i = 1; i < 100; ++i) {
        TableInfo table { QStringLiteral("t_%1").arg(i, 2, 10, QLatin1Char('0')), {} };
        table.columns << ColumnInfo { QStringLiteral("id"), QStringLiteral("integer"), false, true, true, true, {} };
        table.columns << ColumnInfo { QStringLiteral("user_id"), QStringLiteral("integer"), true, false, false, false,
            ColumnRef { QStringLiteral("users"), QStringLiteral("id") } };
        // Eight columns field_0 to field_7 follow id and user_id, so each of these tables has ten
        // columns.
        for (int c = 0; c < 8; ++c)
            table.columns << ColumnInfo { QStringLiteral("field_%1").arg(c), QStringLiteral("character varying(100)"), true,
                false, false, false, {} };
        project.tables << table;
    }
    project.auth = AuthInfo();
    for (int i = 0; i < 50; ++i) {
        PageSpec page;
        page.id = QStringLiteral("page_%1").arg(i, 2, 10, QLatin1Char('0'));
        page.title = page.id;
        page.route = QLatin1Char('/') + page.id;
        // Pages 0, 5, 10 … 45 get the admin role, ten pages in all; the other forty have no roles.
        page.roles = i % 5 == 0 ? QStringList { QStringLiteral("admin") } : QStringList();
        project.pages << page;
    }
    ScaffoldService service(project);
    // waitFor blocks until the writeApi coroutine finishes, so the route files below land after
    // it; QFile's WriteOnly truncates, so a file writeApi left at the same path is replaced.
    QCoro::waitFor(service.writeApi());
    for (int i = 0; i < 50; ++i) {
        const QString id = QStringLiteral("page_%1").arg(i, 2, 10, QLatin1Char('0'));
        // The model number is i + 1, zero-padded: page_00 imports T01 and page_49 imports T50.
        const QString model = QStringLiteral("T%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        QFile file(project.resolve(QStringLiteral("api/src/routes/") + id + QStringLiteral(".js")));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Both %1 markers in the template, the import and the findAndCountAll call, are filled by
        // the single arg(model).
        file.write(QStringLiteral(R"(import { Router } from 'express';
import { %1 } from '../models/index.js';
import { asyncHandler } from '../middleware/async.js';
import { validate, listQuery } from '../middleware/validate.js';

const router = Router();
router.get('/', validate({ query: listQuery(['id']) }), asyncHandler(async (req, res) => {
  const { page, limit } = req.query;
  const { rows, count } = await %1.findAndCountAll({ limit, offset: (page - 1) * limit });
  res.json({ items: rows, total: count });
}));
export default router;
)")
                       .arg(model)
                       .toUtf8());
    }
    return 0;
}
