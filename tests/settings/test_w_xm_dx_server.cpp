// The Save of a settings window on a department's PostgreSQL server whose connection goes: restarted,
// lost as the COMMIT begins, or its COMMIT's answer lost (through a proxy that loses it). The Save finds
// out on a new connection what became of its row and says only what it knows.
#include "settings_window_fixture.h"

#include <QElapsedTimer>
#include <QtTest>
#include <optional>

using namespace settings;
using namespace settings_test;
using Status = d_xmsz::RowStatus;

class TestSettingsSaveOnAServer : public QObject, public SettingsWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { startTestCase(); }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    void saveRightAfterAServerRestartStores_data();
    void saveRightAfterAServerRestartStores();
    void saveWhoseCommitLosesItsConnection_data();
    void saveWhoseCommitLosesItsConnection();
    void saveWhoseCommitAnswerIsLost_data();
    void saveWhoseCommitAnswerIsLost();
    void saveThatCannotFindOutSaysSo_data();
    void saveThatCannotFindOutSaysSo();
    void anotherProgramsSaveMeanwhileIsKept_data();
    void anotherProgramsSaveMeanwhileIsKept();
};

void TestSettingsSaveOnAServer::saveRightAfterAServerRestartStores_data()
{
    QTest::addColumn<bool>("storedRow");
    QTest::addColumn<bool>("downAtTheSave");
    QTest::newRow("a new row") << false << false;
    QTest::newRow("the stored row") << true << false;
    QTest::newRow("the stored row, the server still down") << true << true;
}

// The department's server restarts while the window is open: its connection is gone, and the Save
// makes it again and stores, with no message. While the server is still down, the Save fails with its
// message at once, and the first Save once it is back stores.
void TestSettingsSaveOnAServer::saveRightAfterAServerRestartStores()
{
    QFETCH(bool, storedRow);
    QFETCH(bool, downAtTheSave);
    if (onSqlite())
        QSKIP("an embedded SQLite database has no server to restart");
    if (storedRow)
        seed(QStringLiteral("42"), {"xm_t_m"});
    openWindow("w_xm_dx2");
    clickRadio(QStringLiteral("rb_5_m"));
    if (downAtTheSave) {
        QVERIFY(source->stopServer());
        QElapsedTimer waited;
        waited.start();
        clickSave();
        const qint64 ms = waited.elapsed();
        // Within the data source's lock wait (1 s here): the Save does not wait for the server.
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
        verifySaveFailedBox(1, QStringLiteral("connection"));
        verifyCauseSaidOnce();
        QVERIFY(window->saveEnabled());
        QVERIFY2(source->startServer(), qPrintable(source->error()));
        verifyStored(QStringLiteral("42"), {"xm_t_m"});
    } else {
        QVERIFY2(source->restartServer(), qPrintable(source->error()));
    }
    clickSave();
    QCOMPARE(boxes->count(), downAtTheSave ? 1 : 0);
    QVERIFY(!window->saveEnabled());
    QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);
    verifyStored(QStringLiteral("42"), storedRow ? QStringList{"xm_t_m", "xm_5_m"} : QStringList{"xm_5_m"});
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
}

void TestSettingsSaveOnAServer::saveWhoseCommitLosesItsConnection_data()
{
    QTest::addColumn<bool>("storedRow");
    QTest::addColumn<int>("cuts");
    QTest::newRow("a new row, cut once") << false << 1;
    QTest::newRow("the stored row, cut once") << true << 1;
    QTest::newRow("a new row, cut twice") << false << 2;
}

// The connection is lost as the Save's COMMIT begins, so nothing is committed: the Save writes the row
// again on a new connection and commits it. Lost again there, the Save fails with its message, and the
// next Save stores.
void TestSettingsSaveOnAServer::saveWhoseCommitLosesItsConnection()
{
    QFETCH(bool, storedRow);
    QFETCH(int, cuts);
    if (onSqlite())
        QSKIP("an embedded SQLite database has no server to lose");
    if (storedRow)
        seed(QStringLiteral("43"), {"xm_t_m"});
    openWindow("w_xm_dx3");
    clickRadio(QStringLiteral("rb_z_w"));
    QVERIFY2(source->cutConnectionAtCommit(cuts), qPrintable(source->error()));
    const QStringList chosen = storedRow ? QStringList{"xm_t_m", "xm_z_w"} : QStringList{"xm_z_w"};
    clickSave();
    if (cuts > 1) {
        verifySaveFailedBox(1, QStringLiteral("connection"));
        verifyCauseSaidOnce();
        QVERIFY(window->saveEnabled());
        QCOMPARE(window->dw_1().rowStatus(1), storedRow ? Status::DataModified : Status::NewModified);
        QCOMPARE(source->count(QStringLiteral("xmsz")), storedRow ? 1 : 0);
        QVERIFY(!source->anotherSessionHoldsTransaction());
        clickSave();
    }
    QCOMPARE(boxes->count(), cuts > 1 ? 1 : 0);
    QVERIFY(!window->saveEnabled());
    QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    verifyStored(QStringLiteral("43"), chosen);
}

void TestSettingsSaveOnAServer::saveWhoseCommitAnswerIsLost_data()
{
    QTest::addColumn<bool>("storedRow");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<int>("firstWaitMs");
    QTest::newRow("a new row, committed") << false << true << 0;
    QTest::newRow("the stored row, committed") << true << true << 0;
    QTest::newRow("the stored row, committed after a wait") << true << true << 600;
    QTest::newRow("the stored row, not committed") << true << false << 0;
    QTest::newRow("the stored row, not committed after a wait") << true << false << 600;
}

// The connection goes as the Save commits, before the server's answer comes, and another program locks
// the table (SHARE mode: it may be read, not written) for longer than the data source's lock wait
// (1 s); where `firstWaitMs` says, it already held the lock that long as the Save began. Where the
// COMMIT went through, the Save finds the row holding its choice: stored, no message, at once. Where
// it did not, the Save runs once more within what is left of its one wait and fails with the driver's
// word on the lock, once, nothing else.
void TestSettingsSaveOnAServer::saveWhoseCommitAnswerIsLost()
{
    QFETCH(bool, storedRow);
    QFETCH(bool, committed);
    QFETCH(int, firstWaitMs);
    if (onSqlite())
        QSKIP("an embedded SQLite database has no connection to lose");
    if (storedRow)
        seed(QStringLiteral("41"), {"xm_t_m"});
    StatementProxy proxy;
    connectSqlcaThrough(proxy);
    openWindow("w_xm_dx1");
    clickRadio(QStringLiteral("rb_5_m"));
    const QStringList chosen = storedRow ? QStringList{"xm_t_m", "xm_5_m"} : QStringList{"xm_5_m"};

    const auto shareLock = [](OtherSession &s) {
        return s.begin() && s.exec(QStringLiteral("LOCK TABLE xmsz IN SHARE MODE"));
    };
    std::optional<HeldElsewhere> lock;
    proxy.loseNext("COMMIT", committed ? StatementProxy::Lose::Answer : StatementProxy::Lose::Statement,
                   [&] { lock.emplace(shareLock, 2500); });
    std::optional<HeldElsewhere> firstLock;
    if (firstWaitMs > 0) {
        firstLock.emplace(shareLock, firstWaitMs);
        QVERIFY2(firstLock->holding(), qPrintable(firstLock->error()));
    }
    QElapsedTimer took;
    took.start();
    clickSave();
    const qint64 ms = took.elapsed();
    QCOMPARE(proxy.lost(), 1);
    QVERIFY(lock);
    QVERIFY2(lock->holding(), qPrintable(lock->error()));
    if (committed) {
        QCOMPARE(boxes->count(), 0);
        QVERIFY2(ms < firstWaitMs + 1000, qPrintable(QString::number(ms)));
        QVERIFY(!window->saveEnabled());
        QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);
        verifyStored(QStringLiteral("41"), chosen);
    } else {
        verifySaveFailedBox(1, QStringLiteral("lock timeout"));
        QVERIFY2(ms < 1500, qPrintable(QString::number(ms)));
        verifyCauseSaidOnce();
        QVERIFY(window->saveEnabled());
        verifyStored(QStringLiteral("41"), {"xm_t_m"});
    }
    lock.reset();
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    QVERIFY(!source->anotherSessionHoldsTransaction());
}

void TestSettingsSaveOnAServer::saveThatCannotFindOutSaysSo_data()
{
    QTest::addColumn<QString>("afterwards");
    QTest::newRow("new connections refused") << "refused";
    QTest::newRow("the server stopped") << "stopped";
    QTest::newRow("a lock held longer than the wait") << "locked";
    QTest::newRow("the server frozen") << "frozen";
}

// The COMMIT is carried out and its answer lost with the connection, and then the data cannot be read
// to find out: the Save says that it is not known whether the settings were stored and how to find
// out, not that it failed, and Save stays on; a server that stops answering keeps it waiting for one
// try to connect. Once the data can be read, the row holds the choice,
// and a Save once more stores it without a word.
void TestSettingsSaveOnAServer::saveThatCannotFindOutSaysSo()
{
    QFETCH(QString, afterwards);
    if (onSqlite())
        QSKIP("an embedded SQLite database has no connection to lose");
    seed(QStringLiteral("41"), {"xm_t_m"});
    StatementProxy proxy;
    connectSqlcaThrough(proxy);
    openWindow("w_xm_dx1");
    clickRadio(QStringLiteral("rb_5_m"));

    std::optional<HeldElsewhere> lock;
    bool frozen = false;
    // The server back, whatever this test comes to: the next ones use it.
    const auto back = qScopeGuard([&] { source->startServer(); });
    const auto thaw = qScopeGuard([&] {
        if (frozen)
            source->freezeServer(false);
    });
    proxy.loseNext("COMMIT", StatementProxy::Lose::Answer, [&] {
        if (afterwards == QLatin1String("refused"))
            proxy.refuseConnections(true);
        else if (afterwards == QLatin1String("stopped"))
            source->stopServer();
        else if (afterwards == QLatin1String("frozen"))
            frozen = source->freezeServer(true);
        else
            lock.emplace(
                [](OtherSession &s) {
                    return s.begin() && s.exec(QStringLiteral("LOCK TABLE xmsz IN ACCESS EXCLUSIVE MODE"));
                },
                2500);
    });
    QElapsedTimer took;
    took.start();
    clickSave();
    const qint64 ms = took.elapsed();
    if (frozen)
        QVERIFY2(source->freezeServer(false), qPrintable(source->error()));
    frozen = false;
    QCOMPARE(proxy.lost(), 1);
    // Finding out tries once to connect, which a frozen server makes last the data source's 5 s (twice
    // that would be past 10 s).
    QVERIFY2(ms < 7500, qPrintable(QString::number(ms)));
    QCOMPARE(boxes->count(), 1);
    const QString text = boxes->last().text;
    QCOMPARE(boxes->last().title, QStringLiteral("注意"));
    QVERIFY2(!text.contains(QStringLiteral("保存失败")), qPrintable(text));
    QVERIFY2(text.startsWith(QStringLiteral("不知道设置是否已经保存！\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("重新打开")) && text.contains(QStringLiteral("再保存一次")),
             qPrintable(text));
    verifyCauseSaidOnce();
    QVERIFY(window->saveEnabled());

    if (lock) {
        QVERIFY2(lock->holding(), qPrintable(lock->error()));
        lock.reset();
    }
    proxy.refuseConnections(false);
    if (afterwards == QLatin1String("stopped"))
        QVERIFY2(source->startServer(), qPrintable(source->error()));
    verifyStored(QStringLiteral("41"), {"xm_t_m", "xm_5_m"});
    clickSave();
    QCOMPARE(boxes->count(), 1);
    QVERIFY(!window->saveEnabled());
    verifyStored(QStringLiteral("41"), {"xm_t_m", "xm_5_m"});
}

void TestSettingsSaveOnAServer::anotherProgramsSaveMeanwhileIsKept_data()
{
    QTest::addColumn<bool>("storedRow");
    QTest::addColumn<bool>("committed");
    QTest::newRow("the stored row, committed") << true << true;
    QTest::newRow("the stored row, not committed") << true << false;
    QTest::newRow("a new row, committed") << false << true;
    QTest::newRow("a new row, not committed") << false << false;
}

// The Save's COMMIT loses its connection, carried out or not, and before the Save can look, another
// PC saves a different choice of the same year and is told it is stored. The row is neither as the
// Save found it nor as it wrote it: the Save does not run once more over the other PC's choice, and
// says so.
void TestSettingsSaveOnAServer::anotherProgramsSaveMeanwhileIsKept()
{
    QFETCH(bool, storedRow);
    QFETCH(bool, committed);
    if (onSqlite())
        QSKIP("an embedded SQLite database has no connection to lose");
    if (storedRow)
        seed(QStringLiteral("42"), {"xm_t_m"});
    StatementProxy proxy;
    connectSqlcaThrough(proxy);
    openWindow("w_xm_dx2");
    clickRadio(QStringLiteral("rb_5_m"));

    QString otherSave;
    proxy.loseNext("COMMIT", committed ? StatementProxy::Lose::Answer : StatementProxy::Lose::Statement, [&] {
        QStringList sets, values;
        for (const QString &c : kAllFlags) {
            const QString v = c == QLatin1String("xm_l_m") || c == QLatin1String("xm_y_w") ? QStringLiteral("'1'")
                                                                                           : QStringLiteral("'0'");
            values << v;
            sets << c + QStringLiteral(" = ") + v;
        }
        OtherSession other;
        if (!other.exec(QStringLiteral("INSERT INTO xmsz (nj, %1) VALUES ('42', %2) ON CONFLICT (nj) DO UPDATE SET %3")
                            .arg(kAllFlags.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                                 sets.join(QStringLiteral(", ")))))
            otherSave = other.error();
        else
            otherSave = QStringLiteral("stored");
    });
    clickSave();
    QCOMPARE(proxy.lost(), 1);
    QCOMPARE(otherSave, QStringLiteral("stored"));
    QCOMPARE(boxes->count(), 1);
    const QString text = boxes->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("本年级的项目设置已被其他程序更改，这次保存没有再执行！\n")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("保存失败")), qPrintable(text));
    QVERIFY(window->saveEnabled());
    verifyStored(QStringLiteral("42"), {"xm_l_m", "xm_y_w"});
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    QVERIFY(!source->anotherSessionHoldsTransaction());
}

QTEST_MAIN(TestSettingsSaveOnAServer)
#include "test_w_xm_dx_server.moc"
