#include "core/key_value_store.h"
#include "services/terminal/port_allocator.h"
#include "services/terminal/port_guard.h"
#include "test_support.h"

#include <QTcpServer>
#include <QTest>

#include <memory>
#include <vector>

using namespace Velmora;

namespace {

// Listening sockets that keep ports busy for the life of a test. A port some other program
// already holds is busy anyway.
class BusyPorts {
public:
    void hold(int port)
    {
        auto server = std::make_unique<QTcpServer>();
        if (server->listen(QHostAddress::Any, quint16(port)))
            m_servers.push_back(std::move(server));
    }
    void holdRange(int first, int last)
    {
        for (int port = first; port <= last; ++port)
            hold(port);
    }

private:
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
};

int firstFreePort(int first, int last, const QSet<int>& taken = {})
{
    for (int port = first; port <= last; ++port) {
        if (!taken.contains(port) && PortGuard::isFree(port))
            return port;
    }
    return first;
}

void storeRegistry(const QString& json)
{
    KeyValueStore::instance().setString(QStringLiteral("project_dev_ports"), json);
}

} // namespace

class TestPortAllocator : public QObject {
    Q_OBJECT

private slots:
    void parsePort_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("integer") << "5173" << std::optional<int>(5173);
        QTest::newRow("text with blanks") << "\" 8080 \"" << std::optional<int>(8080);
        QTest::newRow("lowest") << "1" << std::optional<int>(1);
        QTest::newRow("highest") << "65535" << std::optional<int>(65535);
        QTest::newRow("zero") << "0" << std::optional<int>();
        QTest::newRow("too high") << "65536" << std::optional<int>();
        QTest::newRow("negative") << "-80" << std::optional<int>();
        QTest::newRow("fraction") << "8080.5" << std::optional<int>();
        QTest::newRow("word") << "\"eighty\"" << std::optional<int>();
        QTest::newRow("boolean") << "true" << std::optional<int>();
        QTest::newRow("null") << "null" << std::optional<int>();
    }

    void parsePort()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(Velmora::parsePort(parseJson(json.toUtf8())), expected);
    }

    void registryReading_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("only valid pairs kept")
            << R"({"a": {"api": "9000", "ui": 5173}, "b": {"api": 0, "ui": 5174}})"
            << QStringList { QStringLiteral("a") };
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("not an object") << "[1, 2]" << QStringList();
        QTest::newRow("pair without ui") << R"({"a": {"api": 9000}})" << QStringList();
    }

    void registryReading()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, keys);
        Velmora::Test::IsolatedStores stores;
        storeRegistry(stored);
        const QMap<QString, PortPair> registry = PortAllocator::registry();
        QCOMPARE(registry.keys(), keys);
        if (keys == QStringList { QStringLiteral("a") })
            QCOMPARE(registry.value(QStringLiteral("a")), (PortPair { 9000, 5173 }));
    }

    void undecodableRegistryIsEmptyAndOverwritten()
    {
        Velmora::Test::IsolatedStores stores;
        storeRegistry(QStringLiteral("{not json"));
        QTest::ignoreMessage(QtDebugMsg,
            QRegularExpression(QStringLiteral("^\\[PortAllocator\\] could not read the registry: .+")));
        QVERIFY(PortAllocator::registry().isEmpty());
        QTest::ignoreMessage(QtDebugMsg,
            QRegularExpression(QStringLiteral("^\\[PortAllocator\\] could not read the registry: ")));
        const PortPair pair = PortAllocator::claim(QStringLiteral("Shop"));
        QCOMPARE(PortAllocator::registry(), (QMap<QString, PortPair> { { QStringLiteral("shop"), pair } }));
    }

    void firstClaimTakesFreePortsAndIsRecorded()
    {
        Velmora::Test::IsolatedStores stores;
        storeRegistry(R"({"other": {"api": 8810, "ui": 5173}})");
        BusyPorts busy;
        busy.hold(8811);
        busy.hold(5174);
        const PortPair pair = PortAllocator::claim(QStringLiteral("  My Shop "));
        // Neither another project's ports nor ports held right now.
        QCOMPARE(pair.api, firstFreePort(8812, 8899, { 8810, 5173 }));
        QCOMPARE(pair.ui, firstFreePort(5175, 5272, { 8810, 5173 }));
        QCOMPARE(PortAllocator::registry(),
            (QMap<QString, PortPair> {
                { QStringLiteral("other"), { 8810, 5173 } }, { QStringLiteral("my shop"), pair } }));
        QCOMPARE(KeyValueStore::instance().string(QStringLiteral("project_dev_ports")).value(),
            QStringLiteral(R"({"other":{"api":8810,"ui":5173},"my shop":{"api":%1,"ui":%2}})")
                .arg(pair.api)
                .arg(pair.ui));
    }

    void projectKeepsItsPairEvenWhenBusy()
    {
        Velmora::Test::IsolatedStores stores;
        const PortPair first = PortAllocator::claim(QStringLiteral("Shop"));
        BusyPorts busy;
        busy.hold(first.api);
        busy.hold(first.ui);
        QVERIFY(!PortGuard::isFree(first.api));
        QCOMPARE(PortAllocator::claim(QStringLiteral("shop")), first);
        // A second project steers clear of the first one's pair.
        const PortPair second = PortAllocator::claim(QStringLiteral("Blog"));
        QVERIFY(second.api != first.api && second.api != first.ui);
        QVERIFY(second.ui != first.api && second.ui != first.ui);
    }

    void preferredApiPortIsTakenAsItIs()
    {
        Velmora::Test::IsolatedStores stores;
        storeRegistry(R"({"shop": {"api": 8810, "ui": 5180}, "blog": {"api": 9000, "ui": 5181}})");
        BusyPorts busy;
        busy.hold(9100);
        QCOMPARE(PortAllocator::claim(QStringLiteral("Shop"), 9100), (PortPair { 9100, 5180 }));
        QCOMPARE(PortAllocator::registry().value(QStringLiteral("shop")), (PortPair { 9100, 5180 }));
        QCOMPARE(PortAllocator::claimedByOther(QStringLiteral("Shop"), 9000), QStringLiteral("blog"));
        QCOMPARE(PortAllocator::claimedByOther(QStringLiteral("Shop"), 5181), QStringLiteral("blog"));
        QCOMPARE(PortAllocator::claimedByOther(QStringLiteral("Shop"), 9100), std::nullopt);
        QCOMPARE(PortAllocator::claimedByOther(QStringLiteral("Blog"), 9100), QStringLiteral("shop"));
    }

    void allApiPortsBusyFallsBackToTheFirst()
    {
        Velmora::Test::IsolatedStores stores;
        BusyPorts busy;
        busy.holdRange(PortAllocator::kApiFirst, PortAllocator::kApiLast);
        QTest::ignoreMessage(QtDebugMsg, "[PortAllocator] no free port in 8810-8899; falling back to 8810");
        const PortPair pair = PortAllocator::claim(QStringLiteral("Crowded"));
        QCOMPARE(pair.api, 8810);
        QCOMPARE(pair.ui, firstFreePort(5173, 5272));
    }

    void aReleasedPairGoesToTheNextProject()
    {
        // Every API port is stored for some project; one of them is released.
        Velmora::Test::IsolatedStores stores;
        QStringList pairs;
        for (int i = 0; i <= PortAllocator::kApiLast - PortAllocator::kApiFirst; ++i)
            pairs.append(QStringLiteral(R"("p%1": {"api": %2, "ui": %3})")
                             .arg(i)
                             .arg(PortAllocator::kApiFirst + i)
                             .arg(PortAllocator::kUiFirst + i));
        storeRegistry(QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}'));

        PortAllocator::release(QStringLiteral("  P7 "));
        PortAllocator::release(QStringLiteral("never claimed"));
        const QMap<QString, PortPair> registry = PortAllocator::registry();
        QCOMPARE(registry.size(), 89);
        QVERIFY(!registry.contains(QStringLiteral("p7")));
        QCOMPARE(registry.value(QStringLiteral("p8")), (PortPair { 8818, 5181 }));

        // The freed API port, unless another program holds it right now.
        const int expected = PortGuard::isFree(8817) ? 8817 : PortAllocator::kApiFirst;
        QCOMPARE(PortAllocator::claim(QStringLiteral("New")).api, expected);
        QCOMPARE(PortAllocator::registry().size(), 90);
    }

    void namelessProjectsAreNotRecorded()
    {
        Velmora::Test::IsolatedStores stores;
        PortAllocator::claim(QStringLiteral("   "));
        QVERIFY(!KeyValueStore::instance().contains(QStringLiteral("project_dev_ports")));
    }
};

QTEST_MAIN(TestPortAllocator)
#include "tst_port_allocator.moc"
