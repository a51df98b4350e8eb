// The generated API under real Node on a real database server (VELMORA_API_SHELL_DB names which:
// pg or mysql). Once per run, a project on a fresh database with a small shop schema is read and
// scaffolded with the real scaffold and npm; then page route files are written as the AI would
// write them. Each case file of cases/ then runs under node --test against an API process of its
// own (so rate limits and one-time codes start from nothing), on a free loopback port.
//
// What a case file gets, in its environment:
//   API_URL  the API's address, http://127.0.0.1:<port>
//   API_DIR  the API's folder (its .env holds JWT_SECRET)
//   API_DB   pg or mysql
//   API_LOG  a file that holds the API's console output so far, kept current while the case runs
//   APP_SHELL_DIR  the app shell's templates (studio/services/scaffold/templates/app/lib), for
//                  cases that check what the app asks of the API
// A case file may change the API's settings with header lines such as
//   // api-env: RATE_LIMIT_PER_MINUTE=5
// which are laid over the .env that the scaffold writes, before its API process starts.
#include "controllers/workspace_controller.h"
#include "core/process_runner.h"
#include "core/secure_random.h"
#include "core/tool_environment.h"
#include "services/db/database_client.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Test::readText;
using Test::writeText;

constexpr int kGuardMs = 300000; // a hang guard on a busy machine, not a measure

int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

/// The text of an environment file with `key` set to `value`: its line replaced, or appended.
QString withEnvValue(QString text, const QString& key, const QString& value)
{
    const QRegularExpression line(
        u"^%1=.*$"_s.arg(QRegularExpression::escape(key)), QRegularExpression::MultilineOption);
    const QString wanted = key + u'=' + value;
    if (text.contains(line))
        return text.replace(line, wanted);
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    return text + wanted + u'\n';
}

/// The `// api-env: KEY=VALUE` header lines of a case file.
QList<std::pair<QString, QString>> envOverrides(const QString& caseText)
{
    static const QRegularExpression directive(
        u"^//\\s*api-env:\\s*([A-Za-z_][A-Za-z0-9_]*)=(.*)$"_s, QRegularExpression::MultilineOption);
    QList<std::pair<QString, QString>> found;
    for (auto it = directive.globalMatch(caseText); it.hasNext();) {
        const auto match = it.next();
        found.append({ match.captured(1), match.captured(2).trimmed() });
    }
    return found;
}

// The page route files, as the AI writes them on top of the shell.
const QString kOrdersRoute = uR"JS(
import { Router } from 'express';

import { Orders, Op, sequelize } from '../models/index.js';
import { asyncHandler } from '../middleware/async.js';
import { validate, z, listQuery } from '../middleware/validate.js';
import { notFound } from '../errors.js';

const router = Router();

router.get('/', validate({ query: listQuery(['reference', 'total']) }), asyncHandler(async (req, res) => {
  const { page, limit, search, sort, order } = req.query;
  const where = search ? { reference: { [Op.like]: `%${search}%` } } : {};
  const { rows, count } = await Orders.findAndCountAll({
    where,
    order: [[sort, order.toUpperCase()]],
    limit,
    offset: (page - 1) * limit,
  });
  res.json({ items: rows, total: count });
}));

router.post('/', validate({
  body: {
    customer_id: z.number().int(),
    reference: z.string().min(1),
    total: z.number().optional(),
    note: z.string().optional(),
  },
}), asyncHandler(async (req, res) => {
  const created = await Orders.create(req.body);
  res.status(201).json(created);
}));

// Straight to the database, past the model: what the database itself refuses.
router.post('/bare', asyncHandler(async (req, res) => {
  await sequelize.query('INSERT INTO orders (reference) VALUES (:reference)', { replacements: { reference: String(req.body.reference) } });
  res.status(201).json({ ok: true });
}));

router.get('/:id', asyncHandler(async (req, res) => {
  const found = await Orders.findByPk(req.params.id);
  if (!found) throw notFound('This order does not exist.');
  res.json(found);
}));

export default router;
)JS"_s;

const QString kAdminRoute = uR"JS(
import { Router } from 'express';

const router = Router();
router.get('/', (req, res) => res.json({ ok: true }));

export default router;
)JS"_s;

const QString kCatalogRoute = uR"JS(
import { Router } from 'express';

const router = Router();
router.get('/', (req, res) => res.json({ public: true }));
router.post('/', (req, res) => res.json({ received: req.body }));

export default router;
)JS"_s;

const QString kOrphanRoute = uR"JS(
import { Router } from 'express';

const router = Router();
router.get('/', (req, res) => res.json({ orphan: true }));

export default router;
)JS"_s;

const QString kBrokenRoute = uR"JS(
import { Router } from 'express';

throw new Error('broken on purpose');

export default Router();
)JS"_s;

PageSpec page(const QString& id, bool requiresAuth, const QStringList& roles = {})
{
    PageSpec spec;
    spec.id = id;
    spec.title = id;
    spec.route = u'/' + id;
    spec.requiresAuth = requiresAuth;
    spec.roles = roles;
    return spec;
}

} // namespace

class ApiShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QByteArray bin = QDir(Test::supportDir()).filePath(u"bin"_s).toLocal8Bit();
        qputenv("PATH", bin + ':' + qgetenv("PATH"));
        QVERIFY2(qEnvironmentVariableIsSet("VELMORA_NODE_TOOLS"), "The node tools fixture did not run.");
        m_dbName = qEnvironmentVariable("VELMORA_API_SHELL_DB");
        QVERIFY2(m_dbName == u"pg" || m_dbName == u"mysql", "VELMORA_API_SHELL_DB must be pg or mysql.");
        const DbType type = m_dbName == u"pg" ? DbType::postgres : DbType::mysql;
        VELMORA_REQUIRE_SERVER(server, m_dbName == u"pg" ? "VELMORA_TEST_PG" : "VELMORA_TEST_MYSQL");

        m_stores.emplace();
        QVERIFY(m_dir.isValid());
        // VELMORA_KEEP_TEST_DIR=1 keeps the project, to run its API by hand afterwards.
        if (qEnvironmentVariableIsSet("VELMORA_KEEP_TEST_DIR")) {
            m_dir.setAutoRemove(false);
            qInfo("Writing into %s", qPrintable(m_dir.path()));
        }
        qputenv("VELMORA_FAKE_FLUTTER_LOG", m_dir.filePath(u"flutter.log"_s).toLocal8Bit());

        // The API signs in to the database as a user whose password holds "#", spaces and both
        // kinds of quote: api/.env must carry it to the drivers exactly.
        DbSettings admin;
        admin.type = type;
        admin.host = server.host();
        admin.port = server.port();
        admin.user = server.userName();
        admin.password = server.password();
        admin.database = type == DbType::postgres ? u"postgres"_s : u"mysql"_s;
        const QString user = u"shell_"_s + SecureRandom::hex(4);
        const QString password = u"p#ss w\"rd 'x'"_s;
        const auto adminClient = DatabaseClient::of(admin);
        const QString literal = u'\'' + QString(password).replace(u"'"_s, u"''"_s) + u'\'';
        QStringList grant;
        if (type == DbType::postgres) {
            grant << u"CREATE ROLE "_s + user + u" LOGIN CREATEDB PASSWORD "_s + literal;
        } else {
            // Both hosts: a fresh server's anonymous user@localhost would otherwise win over user@%.
            for (const QString& host : { u"localhost"_s, u"%"_s }) {
                const QString account = u'\'' + user + u"'@'"_s + host + u'\'';
                grant << u"CREATE USER "_s + account + u" IDENTIFIED BY "_s + literal
                      << u"GRANT ALL PRIVILEGES ON *.* TO "_s + account;
            }
        }
        const ScriptResult granted
            = Test::await(adminClient->runStatements(grant), std::chrono::milliseconds(kGuardMs));
        QVERIFY2(granted.ok(), qPrintable(granted.failure() ? *granted.failure()->error : QString()));

        VelmoraProject project = VelmoraProject::create(m_dir.filePath(u"shop"_s));
        project.name = u"Api Shell Shop"_s;
        project.db = admin;
        project.db.user = user;
        project.db.password = password;
        project.db.database = m_database = u"api_shell_"_s + SecureRandom::hex(4);
        m_workspace = std::make_unique<WorkspaceController>(project);

        // Reading creates the database; then the fixture schema, read again.
        Test::await(m_workspace->reloadSchema(), std::chrono::milliseconds(kGuardMs));
        const QString serial
            = type == DbType::mysql ? u"INT AUTO_INCREMENT PRIMARY KEY"_s : u"SERIAL PRIMARY KEY"_s;
        const ScriptResult created = Test::await(m_workspace->db()->runStatements({
            u"CREATE TABLE users (id %1, email VARCHAR(200) NOT NULL UNIQUE, password_hash VARCHAR(100) NOT "
            u"NULL, "
            "name VARCHAR(100), username VARCHAR(50) UNIQUE, phone VARCHAR(32), photo VARCHAR(255), role VARCHAR(20))"_s
                .arg(serial),
            u"CREATE TABLE customers (id %1, name VARCHAR(100) NOT NULL, email VARCHAR(200) UNIQUE)"_s.arg(
                serial),
            u"CREATE TABLE orders (id %1, customer_id INT NOT NULL, reference VARCHAR(20) NOT NULL UNIQUE, "
            "total DECIMAL(10,2), note VARCHAR(10), FOREIGN KEY (customer_id) REFERENCES customers(id))"_s
                .arg(serial),
            u"INSERT INTO customers (name, email) VALUES ('Ada Shop', 'ada@example.com')"_s,
        }));
        QVERIFY2(created.ok(), qPrintable(created.failure() ? *created.failure()->error : QString()));
        Test::await(m_workspace->reloadSchema(), std::chrono::milliseconds(kGuardMs));

        VelmoraProject& read = m_workspace->project();
        QCOMPARE(read.tables.size(), 3);
        QVERIFY(read.auth.has_value());
        QCOMPARE(read.auth->table, u"users"_s);
        read.auth->usernameColumn = u"username"_s;
        read.auth->phoneColumn = u"phone"_s;
        read.auth->photoColumn = u"photo"_s;
        read.auth->roleColumn = u"role"_s;
        read.authOptions.loginWith = { LoginWith::email, LoginWith::username, LoginWith::phone };
        read.authOptions.forgotPassword = true;
        read.authOptions.otpLogin = true;
        read.authOptions.changePassword = true;
        read.roles = QStringList { u"admin"_s, u"customer"_s };
        read.pages = { page(u"orders"_s, true), page(u"admin_area"_s, true, { u"admin"_s }),
            page(u"catalog"_s, false) };

        m_files = AppFiles::scaffold();
        Test::await(m_files->scaffold(read, [](const QString&) {}), std::chrono::milliseconds(kGuardMs));
        QVERIFY(QFileInfo::exists(read.resolve(u"api/node_modules/express/package.json"_s)));
        m_apiDir = read.apiDir();
        QVERIFY(readText(read.resolve(u"api/src/access.g.js"_s)).contains(u"\"admin_area\""_s));

        const QDir routes(read.resolve(u"api/src/routes"_s));
        QVERIFY(writeText(routes.filePath(u"orders.js"_s), kOrdersRoute));
        QVERIFY(writeText(routes.filePath(u"admin_area.js"_s), kAdminRoute));
        QVERIFY(writeText(routes.filePath(u"catalog.js"_s), kCatalogRoute));
        QVERIFY(writeText(routes.filePath(u"orphan.js"_s), kOrphanRoute));

        // The case files sit inside the API package so that their imports resolve its packages.
        const QDir cases(QStringLiteral(VELMORA_API_SHELL_CASES));
        const QDir target(QDir(m_apiDir).filePath(u"test-cases"_s));
        QVERIFY(target.mkpath(u"."_s));
        for (const QString& name : cases.entryList({ u"*.mjs"_s }, QDir::Files))
            QVERIFY(QFile::copy(cases.filePath(name), target.filePath(name)));
        m_apiLog = m_dir.filePath(u"api.log"_s);
    }

    void cleanupTestCase()
    {
        stopApi();
        if (!m_workspace)
            return;
        VelmoraProject& project = m_workspace->project();
        project.db.database = project.db.type == DbType::mysql ? u"mysql"_s : u"postgres"_s;
        Test::await(m_workspace->db()->runStatements(
            { u"DROP DATABASE %1"_s.arg(m_workspace->db()->quote(m_database)) }));
        m_workspace.reset();
        m_stores.reset();
    }

    void cleanup() { stopApi(); }

    void aRouteFileThatFailsToLoadStopsTheStart()
    {
        const QString broken = QDir(m_apiDir).filePath(u"src/routes/broken.js"_s);
        QVERIFY(writeText(broken, kBrokenRoute));
        const auto remove = qScopeGuard([&] { QFile::remove(broken); });
        Test::await(m_files->writeApiEnv(m_workspace->project()));

        launchApi();
        QTRY_VERIFY_WITH_TIMEOUT(m_api->state() == QProcess::NotRunning, kGuardMs);
        QVERIFY2(
            m_api->exitStatus() == QProcess::NormalExit && m_api->exitCode() != 0, qPrintable(m_apiOutput));
        QVERIFY2(m_apiOutput.contains(u"[routes] broken.js failed to load"_s), qPrintable(m_apiOutput));
        QVERIFY2(!m_apiOutput.contains(u":%1"_s.arg(m_port)), qPrintable(m_apiOutput));
    }

    void aMissingSigningSecretStopsTheStart()
    {
        // Without JWT_SECRET nobody could sign in: the API says so and does not listen.
        Test::await(m_files->writeApiEnv(m_workspace->project()));
        const QString envPath = QDir(m_apiDir).filePath(u".env"_s);
        const QString written = readText(envPath);
        const auto restore = qScopeGuard([&] { writeText(envPath, written); });
        QVERIFY(writeText(envPath, withEnvValue(written, u"JWT_SECRET"_s, QString())));

        launchApi();
        QTRY_VERIFY_WITH_TIMEOUT(m_api->state() == QProcess::NotRunning, kGuardMs);
        QVERIFY2(
            m_api->exitStatus() == QProcess::NormalExit && m_api->exitCode() != 0, qPrintable(m_apiOutput));
        QVERIFY2(m_apiOutput.contains(u"JWT_SECRET is not set in api/.env"_s), qPrintable(m_apiOutput));
        QVERIFY2(!m_apiOutput.contains(u":%1"_s.arg(m_port)), qPrintable(m_apiOutput));
    }

    void flowsThatAreOffAnswer404()
    {
        // The app's sign-in options turned off, as the studio writes them.
        VelmoraProject& project = m_workspace->project();
        const AuthOptions before = project.authOptions;
        const auto restore = qScopeGuard([&] {
            stopApi();
            project.authOptions = before;
            Test::await(m_files->writeAuthFiles(project));
        });
        project.authOptions.otpLogin = false;
        project.authOptions.forgotPassword = false;
        project.authOptions.changePassword = false;
        Test::await(m_files->writeAuthFiles(project));
        startApi();
        if (QTest::currentTestFailed())
            return;

        const QString probe = uR"(
import 'dotenv/config';
import jwt from 'jsonwebtoken';
const token = jwt.sign({ id: 1 }, process.env.JWT_SECRET, { algorithm: 'HS256' });
for (const [path, body] of [['/api/auth/code', { login: 'a@b.c' }], ['/api/auth/code/verify', { login: 'a@b.c', code: '123456' }],
    ['/api/auth/forgot', { login: 'a@b.c' }], ['/api/auth/reset', {}], ['/api/auth/me/password', {}]]) {
  const answer = await fetch(process.env.API_URL + path, { method: 'POST', body: JSON.stringify(body),
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` } });
  console.log(answer.status, (await answer.json()).message);
})"_s;
        ProcessOptions options;
        options.workingDirectory = m_apiDir;
        options.environment = { { u"API_URL"_s, u"http://127.0.0.1:%1"_s.arg(m_port) } };
        const ProcessResult ran
            = Test::await(runProcess(u"node"_s, { u"--input-type=module"_s, u"-e"_s, probe }, options),
                std::chrono::milliseconds(kGuardMs));
        QVERIFY2(ran.succeeded(), ran.standardError.constData());
        QCOMPARE(QString::fromUtf8(ran.standardOutput).trimmed().split(u'\n'),
            (QStringList { u"404 Signing in with a code is not turned on for this app."_s,
                u"404 Signing in with a code is not turned on for this app."_s,
                u"404 Resetting a password is not turned on for this app."_s,
                u"404 Resetting a password is not turned on for this app."_s,
                u"404 Changing the password is not turned on for this app."_s }));
    }

    void startsFromAnyFolder()
    {
        // Its .env (here the only place JWT_SECRET is) and its uploads folder belong to the API's
        // own folder, whatever folder it is started from.
        Test::await(m_files->writeApiEnv(m_workspace->project()));
        QDir(QDir(m_apiDir).filePath(u"uploads"_s)).removeRecursively();
        const QString elsewhere = m_dir.filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        startApi(elsewhere);
        if (QTest::currentTestFailed())
            return;
        stopApi();
        QVERIFY(QFileInfo(QDir(m_apiDir).filePath(u"uploads"_s)).isDir());
        QVERIFY(!QFileInfo::exists(QDir(elsewhere).filePath(u"uploads"_s)));
    }

    void cases_data()
    {
        QTest::addColumn<QString>("file");
        const QStringList files
            = QDir(QStringLiteral(VELMORA_API_SHELL_CASES)).entryList({ u"*.test.mjs"_s }, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << file;
    }
    void cases()
    {
        QFETCH(QString, file);
        const QString caseFile = QDir(m_apiDir).filePath(u"test-cases/"_s + file);

        // The settings as the scaffold writes them, with the case's own laid over.
        Test::await(m_files->writeApiEnv(m_workspace->project()));
        const QString envPath = QDir(m_apiDir).filePath(u".env"_s);
        QString env = readText(envPath);
        for (const auto& [key, value] : envOverrides(readText(caseFile)))
            env = withEnvValue(env, key, value);
        QVERIFY(writeText(envPath, env));

        startApi();
        if (QTest::currentTestFailed())
            return;

        ProcessOptions options;
        options.workingDirectory = m_apiDir;
        options.environment = {
            { u"API_URL"_s, u"http://127.0.0.1:%1"_s.arg(m_port) },
            { u"API_DIR"_s, m_apiDir },
            { u"API_DB"_s, m_dbName },
            { u"API_LOG"_s, m_apiLog },
            { u"APP_SHELL_DIR"_s, QStringLiteral(VELMORA_APP_SHELL_TEMPLATES) },
        };
        const ProcessResult ran
            = Test::await(runProcess(u"node"_s,
                              { u"--test"_s, u"--test-reporter=spec"_s, u"test-cases/"_s + file }, options),
                std::chrono::milliseconds(kGuardMs));
        if (!ran.succeeded()) {
            qInfo().noquote() << u"node --test %1:\n"_s.arg(file) << QString::fromUtf8(ran.standardOutput)
                              << QString::fromUtf8(ran.standardError) << ran.errorString;
            qInfo().noquote() << u"The API's output:\n"_s << m_apiOutput;
        }
        QVERIFY2(
            ran.succeeded(), qPrintable(u"%1 failed under node --test (its output is above)."_s.arg(file)));
    }

private:
    /// Starts `node src/server.js` on a free port, its output going to m_apiOutput and API_LOG.
    /// Starts `node src/server.js`; from another folder than the API's when `from` is given.
    void launchApi(const QString& from = {})
    {
        stopApi();
        m_port = freeLoopbackPort();
        QVERIFY(m_port > 0);
        // The port is both in the environment and in .env, whichever the API reads first.
        const QString envPath = QDir(m_apiDir).filePath(u".env"_s);
        QVERIFY(writeText(envPath, withEnvValue(readText(envPath), u"PORT"_s, QString::number(m_port))));
        m_apiOutput.clear();
        m_logFile.setFileName(m_apiLog);
        QVERIFY(m_logFile.open(QIODevice::WriteOnly | QIODevice::Truncate));

        m_api = std::make_unique<QProcess>();
        m_api->setWorkingDirectory(from.isEmpty() ? m_apiDir : from);
        m_api->setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = ToolEnvironment::environment();
        environment.insert(u"PORT"_s, QString::number(m_port));
        m_api->setProcessEnvironment(environment);
        connect(m_api.get(), &QProcess::readyReadStandardOutput, this, [this] {
            const QByteArray chunk = m_api->readAllStandardOutput();
            m_apiOutput += QString::fromUtf8(chunk);
            m_logFile.write(chunk);
            m_logFile.flush();
        });
        m_api->start(u"node"_s, { QDir(m_apiDir).filePath(u"src/server.js"_s) });
        QVERIFY2(m_api->waitForStarted(kGuardMs), qPrintable(m_api->errorString()));
    }

    /// launchApi, then waits for the line that names its address.
    void startApi(const QString& from = {})
    {
        launchApi(from);
        if (QTest::currentTestFailed())
            return;
        const QString address = u":%1"_s.arg(m_port);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_apiOutput.contains(address) || m_api->state() == QProcess::NotRunning, kGuardMs);
        QVERIFY2(m_api->state() == QProcess::Running, qPrintable(u"The API stopped:\n"_s + m_apiOutput));
    }

    void stopApi()
    {
        if (m_api && m_api->state() != QProcess::NotRunning) {
            m_api->terminate();
            if (!m_api->waitForFinished(kGuardMs))
                m_api->kill();
        }
        m_api.reset();
        m_logFile.close();
    }

    std::optional<Test::IsolatedStores> m_stores;
    QTemporaryDir m_dir;
    std::unique_ptr<WorkspaceController> m_workspace;
    std::unique_ptr<AppFiles> m_files;
    QString m_dbName;
    QString m_database;
    QString m_apiDir;
    QString m_apiLog;
    QFile m_logFile;
    std::unique_ptr<QProcess> m_api;
    QString m_apiOutput;
    int m_port = 0;
};

QTEST_GUILESS_MAIN(ApiShellTest)
#include "tst_api_shell.moc"
