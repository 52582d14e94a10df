// The transaction object over the real data source through its ODBC driver, SQLite and PostgreSQL alike.
#include "runtime/transaction.h"
#include "runtime/transaction_guard.h"
#include "test_data_source.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtTest>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using rt::sqlca;

namespace {

bool onPostgres() { return TestDataSource::source() == TestDataSource::Source::PostgreSQL; }

// A row of xmsz written through sqlca, not yet committed.
void insertYear(const QString &nj)
{
    sqlca().execute(QStringLiteral("INSERT INTO xmsz (nj, xm_t_m) VALUES (?, ?)"), {nj, QStringLiteral("1")});
}

// Ends the session that waits for a lock on xmsz, as soon as there is one (within 5 s), with the
// server's own words for a stop: "terminating connection due to administrator command". Its own session
// is open when it returns, so that the statement's whole wait (1 s) is left for finding it, however long
// a connection takes to make on a busy machine.
std::thread endTheWaitingSession()
{
    std::promise<void> open;
    std::future<void> opened = open.get_future();
    std::thread ending([open = std::move(open)]() mutable {
        OtherSession watcher;
        open.set_value();
        const QDeadlineTimer deadline(5000);
        while (!watcher.exec(QStringLiteral(
                   "DO $$ BEGIN "
                   "IF NOT EXISTS (SELECT 1 FROM pg_locks WHERE NOT granted AND relation = 'xmsz'::regclass) "
                   "THEN RAISE 'nobody waits'; END IF; "
                   "PERFORM pg_terminate_backend(pid) FROM pg_locks WHERE NOT granted AND relation = 'xmsz'::regclass; "
                   "END $$"))
               && !deadline.hasExpired())
            QThread::msleep(10);
    });
    opened.wait();
    return ending;
}

} // namespace

class TestTransaction : public QObject {
    Q_OBJECT
private slots:
    void committedRowSurvivesReconnect()
    {
        TestDataSource source;
        QVERIFY2(source.isValid(), qPrintable(source.error()));
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        insertYear(QStringLiteral("41"));
        QCOMPARE(sqlca().SQLCode, 0L);
        QCOMPARE(sqlca().SQLNRows, 1L);
        QCOMPARE(sqlca().commit(), 0);
        TestDataSource::disconnectSqlca();

        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        const auto rows = sqlca().execute(QStringLiteral("SELECT xm_t_m FROM xmsz WHERE nj = ?"),
                                          {QStringLiteral("41")});
        QCOMPARE(sqlca().SQLCode, 0L);
        QCOMPARE(rows, (rt::Transaction::Rows{{QStringLiteral("1")}}));
    }

    void rolledBackRowIsGone()
    {
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        insertYear(QStringLiteral("42"));
        QCOMPARE(sqlca().SQLCode, 0L);
        QCOMPARE(sqlca().rollback(), 0);
        sqlca().execute(QStringLiteral("SELECT nj FROM xmsz WHERE nj = ?"), {QStringLiteral("42")});
        QCOMPARE(sqlca().SQLCode, 100L);
        TestDataSource::disconnectSqlca();
        QCOMPARE(source.count(QStringLiteral("xmsz")), 0);
    }

    void uncommittedWorkIsDiscardedAtDisconnect()
    {
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        insertYear(QStringLiteral("43"));
        QCOMPARE(sqlca().SQLCode, 0L);
        TestDataSource::disconnectSqlca();
        QCOMPARE(source.count(QStringLiteral("xmsz")), 0);
    }

    void floatBindsAsReal()
    {
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        sqlca().execute(QStringLiteral("INSERT INTO dx1234_m (s, z1, z2, z3, z4) VALUES (?, ?, ?, ?, ?)"),
                        {999, QVariant(55.3f), 60.0, 70.0, 80.0});
        QCOMPARE(sqlca().SQLCode, 0L);
        // A single-precision 55.3 lies below the double 55.3: the value went over as a real.
        const auto rows = sqlca().execute(QStringLiteral("SELECT COUNT(*) FROM dx1234_m WHERE s = ? AND z1 < 55.3"),
                                          {999});
        QCOMPARE(rows.value(0).value(0).toInt(), 1);
    }

    // Every failure carries the driver's diagnostic alone, without Qt's own line about it.
    void errorsCarryTheDriversTextAlone_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("connect to a database that is not there") << "connect";
        QTest::newRow("prepare a statement on a missing table") << "prepare";
        QTest::newRow("execute an insert of a duplicate key") << "execute";
    }
    void errorsCarryTheDriversTextAlone()
    {
        QFETCH(QString, failure);
        TestDataSource source(failure == QLatin1String("connect") ? TestDataSource::NoDatabase
                                                                  : TestDataSource::SchemaOnly);
        QVERIFY2(source.isValid(), qPrintable(source.error()));
        QString expected;
        if (failure == QLatin1String("connect")) {
            QCOMPARE(TestDataSource::connectSqlca(), -1L);
            QVERIFY(!sqlca().isConnected());
            expected = onPostgres() ? QStringLiteral("does not exist") : QStringLiteral("connect failed");
        } else {
            QCOMPARE(TestDataSource::connectSqlca(), 0L);
            if (failure == QLatin1String("prepare")) {
                sqlca().execute(QStringLiteral("SELECT nope FROM missing_table WHERE nj = ?"), {QStringLiteral("41")});
                expected = QStringLiteral("missing_table");
            } else {
                QVERIFY(source.exec(QStringLiteral("INSERT INTO xmsz (nj) VALUES ('41')")));
                insertYear(QStringLiteral("41"));
                expected = onPostgres() ? QStringLiteral("duplicate key") : QStringLiteral("UNIQUE constraint failed");
            }
        }
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY2(sqlca().SQLErrText.contains(expected), qPrintable(sqlca().SQLErrText));
        QVERIFY2(!sqlca().SQLErrText.contains(QLatin1String("QODBC")), qPrintable(sqlca().SQLErrText));
    }

    // The data source named with an attribute of its driver's, as the loader and any other caller may
    // give it: the name reaches the driver manager once, with the attribute.
    void dataSourceWithAnAttribute_data()
    {
        QTest::addColumn<bool>("waitOnce");
        QTest::addRow("waiting as the driver does") << false;
        QTest::addRow("waiting once") << true;
    }
    void dataSourceWithAnAttribute()
    {
        QFETCH(bool, waitOnce);
        TestDataSource source;
        QVERIFY2(source.isValid(), qPrintable(source.error()));
        rt::Transaction tr(QStringLiteral("attribute"));
        tr.DBMS = QStringLiteral("ODBC");
        tr.AutoCommit = false;
        tr.DBParm = QStringLiteral("ConnectString='DSN=vemka;PWD=pelvok3864;%1'")
                        .arg(onPostgres() ? QLatin1String("CommLog=0") : QLatin1String("Timeout=2000"));
        tr.setWaitOnce(waitOnce);
        QVERIFY2(tr.connect() == 0, qPrintable(tr.SQLErrText));
        tr.execute(QStringLiteral("INSERT INTO xmsz (nj) VALUES ('41')"));
        QCOMPARE(tr.SQLCode, 0L);
        QCOMPARE(tr.commit(), 0);
        QCOMPARE(source.count(QStringLiteral("xmsz")), 1);
    }

    void statementsWithoutConnectionFailSafely()
    {
        TestDataSource source(TestDataSource::NoDatabase);
        QCOMPARE(TestDataSource::connectSqlca(), -1L);
        sqlca().execute(QStringLiteral("SELECT 1"));
        QCOMPARE(sqlca().SQLCode, -1L);
        QCOMPARE(sqlca().commit(), -1);
    }

    // Reads end with their rows: another session finds nothing held while the program sits idle. A
    // write holds its transaction until COMMIT or ROLLBACK, and after a failed statement nothing stays.
    void onlyAWriteHoldsATransaction()
    {
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        sqlca().execute(QStringLiteral("SELECT z1, z2, z3, z4 FROM dx1234_m WHERE s = ?"), {170});
        QCOMPARE(sqlca().SQLCode, 0L);
        QVERIFY(!source.anotherSessionHoldsTransaction());
        sqlca().execute(QStringLiteral("SELECT nj FROM xmsz WHERE nj = ?"), {QStringLiteral("41")});
        QCOMPARE(sqlca().SQLCode, 100L);
        QVERIFY(!source.anotherSessionHoldsTransaction());
        sqlca().execute(QStringLiteral("SELECT nope FROM xmsz"));
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY(!source.anotherSessionHoldsTransaction());

        insertYear(QStringLiteral("41"));
        QVERIFY(source.anotherSessionHoldsTransaction());
        QCOMPARE(sqlca().commit(), 0);
        QVERIFY(!source.anotherSessionHoldsTransaction());

        insertYear(QStringLiteral("41")); // a duplicate: refused, and its transaction ended with it
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY(!source.anotherSessionHoldsTransaction());
        QCOMPARE(sqlca().rollback(), 0);
        QCOMPARE(source.count(QStringLiteral("xmsz")), 1);
    }

    // The server goes away and comes back: a read is made again on a new connection; a write reports
    // its failure and that its transaction went with the old connection, and the next one goes through.
    void lostConnectionIsMadeAgain()
    {
        if (!onPostgres())
            QSKIP("an embedded SQLite database has no server to lose");
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        const QString lookup = QStringLiteral("SELECT z1 FROM dx1234_m WHERE s = ?");
        const auto before = sqlca().execute(lookup, {170});
        QCOMPARE(sqlca().SQLCode, 0L);

        QVERIFY2(source.restartServer(), qPrintable(source.error()));
        QCOMPARE(sqlca().execute(lookup, {170}), before);
        QCOMPARE(sqlca().SQLCode, 0L);

        QVERIFY2(source.restartServer(), qPrintable(source.error()));
        insertYear(QStringLiteral("41"));
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY(!sqlca().SQLErrText.isEmpty());
        QVERIFY(sqlca().connectionMadeAgain());
        QCOMPARE(sqlca().rollback(), 0);
        QVERIFY(sqlca().connectionMadeAgain());
        QCOMPARE(source.count(QStringLiteral("xmsz")), 0);

        // Lost as the COMMIT begins: the COMMIT fails and says so, and nothing is stored.
        QVERIFY2(source.cutConnectionAtCommit(1), qPrintable(source.error()));
        insertYear(QStringLiteral("41"));
        QCOMPARE(sqlca().SQLCode, 0L);
        QVERIFY(!sqlca().connectionMadeAgain());
        QCOMPARE(sqlca().commit(), -1);
        QCOMPARE(sqlca().failure(), rt::Transaction::Failure::ConnectionLost);
        // Whether it was carried out, only the data tells: the next statement makes the connection.
        QVERIFY(!sqlca().connectionMadeAgain());
        QCOMPARE(source.count(QStringLiteral("xmsz")), 0);

        insertYear(QStringLiteral("41"));
        QCOMPARE(sqlca().SQLCode, 0L);
        QCOMPARE(sqlca().commit(), 0);
        QVERIFY(!sqlca().connectionMadeAgain());
        QCOMPARE(source.count(QStringLiteral("xmsz")), 1);
    }

    // A failure says its cause once, in the driver's words: not psqlODBC's word on what it was doing
    // meanwhile ("Error while preparing parameters") nor the same again, not libpq's echo of the
    // statement ("LINE 1: INSERT …").
    void failureSaysItsCauseOnce_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("lost");
        QTest::newRow("a write after the server restarted") << "restarted"
                                                            << "The connection has been lost" << true;
        QTest::newRow("the session ended during a lock wait") << "ended while waiting"
                                                              << "terminating connection" << true;
        QTest::newRow("a lock outlasting the wait") << "locked"
                                                    << "lock timeout" << false;
    }
    void failureSaysItsCauseOnce()
    {
        QFETCH(QString, failure);
        QFETCH(QString, cause);
        QFETCH(bool, lost);
        if (!onPostgres())
            QSKIP("the texts are psqlODBC's and libpq's");
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        sqlca().execute(QStringLiteral("SELECT nj FROM xmsz"));
        QCOMPARE(sqlca().SQLCode, 100L);
        std::optional<OtherSession> other;
        std::thread ending;
        if (failure == QLatin1String("restarted")) {
            QVERIFY2(source.restartServer(), qPrintable(source.error()));
        } else {
            other.emplace();
            QVERIFY2(other->begin() && other->exec(QStringLiteral("LOCK TABLE xmsz IN SHARE MODE")),
                     qPrintable(other->error()));
            // Once the statement waits for the lock, its session is ended as a server's stop or restart
            // ends it. The lock's holder stays: a stop would end both in any order, and with the holder
            // gone first the statement would go through.
            if (failure == QLatin1String("ended while waiting"))
                ending = endTheWaitingSession();
        }
        insertYear(QStringLiteral("41"));
        if (ending.joinable())
            ending.join();
        const QString text = sqlca().SQLErrText;
        QCOMPARE(sqlca().SQLCode, -1L);
        QCOMPARE(sqlca().failure() == rt::Transaction::Failure::ConnectionLost, lost);
        QVERIFY2(text.count(cause) == 1, qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("Error while")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("LINE ")) && !text.contains(QLatin1String("INSERT")), qPrintable(text));
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    }

    // A server's own message that holds ";\n" is shown whole; only the driver's words after it go.
    void serverMessageKeptWhole()
    {
        if (!onPostgres())
            QSKIP("the message is a server's, the words after it psqlODBC's");
        TestDataSource source;
        QVERIFY(source.exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                           "RAISE EXCEPTION E'xmsz takes no rows;\\nask the office'; END $$")));
        QVERIFY(source.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON xmsz FOR EACH ROW EXECUTE FUNCTION refuse()")));
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        insertYear(QStringLiteral("41"));
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY2(sqlca().SQLErrText.endsWith(QLatin1String("xmsz takes no rows;\nask the office")),
                 qPrintable(sqlca().SQLErrText));
        QCOMPARE(sqlca().rollback(), 0);
    }

    // A guard's one wait ends with the guard: a statement after it waits as long as the data source
    // says, whatever the guard's work had used up.
    void aGuardsWaitEndsWithIt()
    {
        if (!onPostgres())
            QSKIP("SQLite's driver waits for each statement alike");
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        OtherSession other;
        QVERIFY2(other.begin() && other.exec(QStringLiteral("LOCK TABLE xmsz IN SHARE MODE")),
                 qPrintable(other.error()));
        QElapsedTimer waited;
        {
            rt::TransactionGuard guard(
                sqlca(), {QStringLiteral("SELECT nj FROM xmsz ORDER BY nj"), {}, {{QStringLiteral("41")}}});
            const auto answer = guard.run([](QString &) {
                insertYear(QStringLiteral("41"));
                return sqlca().SQLCode == 0;
            });
            QCOMPARE(answer.outcome, rt::TransactionGuard::Outcome::NotStored);
            QVERIFY2(answer.failure.contains(QLatin1String("lock timeout")), qPrintable(answer.failure));
            // The rest of the guard's wait is gone; a statement in it would wait no more.
        }
        waited.start();
        insertYear(QStringLiteral("42"));
        const qint64 ms = waited.elapsed();
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY2(ms >= 900, qPrintable(QString::number(ms)));
        QCOMPARE(sqlca().rollback(), 0);
        QVERIFY(other.release());
    }

    // A write that meets another program's lock, tried again every few ms while Qt's ODBC driver warns of
    // every try that fails: a wait that ends well writes no warning, one that fails one (the last try's,
    // as for a statement that fails at once). Another thread's warning meanwhile is written as it comes,
    // and the message handler in place afterwards is the one that was there before.
    void aWaitWritesOneWarningAtMost_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("warnings");
        QTest::newRow("a lock let go within the wait") << 500 << 0;
        QTest::newRow("a lock held past the wait") << 1500 << 1;
    }
    void aWaitWritesOneWarningAtMost()
    {
        QFETCH(int, heldMs);
        QFETCH(int, warnings);
        TestDataSource source;
        QVERIFY2(source.isValid(), qPrintable(source.error()));
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        static std::mutex mutex;
        static QStringList written;
        written.clear();
        const auto write = [](QtMsgType, const QMessageLogContext &, const QString &text) {
            const std::lock_guard lock(mutex);
            written << text;
        };
        const QtMessageHandler testLog = qInstallMessageHandler(write);
        {
            HeldElsewhere other(&OtherSession::holdWriteLock, heldMs, [] { qWarning("another thread's warning"); });
            insertYear(QStringLiteral("41"));
            QCOMPARE(sqlca().SQLCode, warnings > 0 ? -1L : 0L);
        }
        const QtMessageHandler after = qInstallMessageHandler(testLog);
        QVERIFY(after == static_cast<QtMessageHandler>(write));
        QCOMPARE(written.filter(QStringLiteral("QODBCResult::exec")).size(), warnings);
        QCOMPARE(written.count(QStringLiteral("another thread's warning")), 1);
        QCOMPARE(sqlca().rollback(), 0);
    }

    // The server is down for a while: every statement fails with the driver's text, none hangs, and
    // once it is back the next statement works.
    void serverDownThenBack()
    {
        if (!onPostgres())
            QSKIP("an embedded SQLite database has no server to lose");
        TestDataSource source;
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        QVERIFY(source.stopServer());
        sqlca().execute(QStringLiteral("SELECT nj FROM xmsz WHERE nj = ?"), {QStringLiteral("41")});
        QCOMPARE(sqlca().SQLCode, -1L);
        sqlca().execute(QStringLiteral("SELECT nj FROM xmsz WHERE nj = ?"), {QStringLiteral("41")});
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY2(!sqlca().SQLErrText.isEmpty(), "no reason given");
        insertYear(QStringLiteral("41")); // no new connection to run it again on
        QCOMPARE(sqlca().SQLCode, -1L);
        QVERIFY(!sqlca().connectionMadeAgain());
        QVERIFY2(source.startServer(), qPrintable(source.error()));
        sqlca().execute(QStringLiteral("SELECT nj FROM xmsz WHERE nj = ?"), {QStringLiteral("41")});
        QCOMPARE(sqlca().SQLCode, 100L);
    }
};

QTEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
