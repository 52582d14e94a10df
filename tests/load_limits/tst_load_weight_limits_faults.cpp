// The weight-limit loader under another program's lock, with its connection to a server lost (through
// a proxy that loses a statement or its answer) and with its SQLite database file replaced or removed:
// it waits once, says what it knows of its COMMIT and what the tables hold, and never that it loaded
// what it did not.
#include "loader_runs.h"

#include <QElapsedTimer>
#include <QtTest>
#include <optional>

using namespace loader_test;

class TestLoadWeightLimitsFaults : public QObject, public LoaderRuns {
    Q_OBJECT
private slots:
    void lockedTablesGiveUpWithinOneWait_data();
    void lockedTablesGiveUpWithinOneWait();
    void aWaitWritesOneLineAtMost_data();
    void aWaitWritesOneLineAtMost();
    void connectionLostAtTheCommit_data();
    void connectionLostAtTheCommit();
    void databaseFileReplacedDuringTheLoad_data();
    void databaseFileReplacedDuringTheLoad();
    void databaseFileGoneWhileTheLoadWaits_data();
    void databaseFileGoneWhileTheLoadWaits();
    void connectionLostDuringTheLoad_data();
    void connectionLostDuringTheLoad();

private:
    // A backup of the database as `replacement` names it: "as found" (the tables as the next load finds
    // them), "the files' rows" (the rows of kMen and kWomen, the shipped rows loaded again since) or
    // "none" (no backup: an empty path).
    QString backupHolding(TestDataSource &ds, const QString &replacement)
    {
        if (replacement == QLatin1String("none"))
            return QString();
        if (replacement == QLatin1String("as found"))
            return ds.backUp();
        if (load(kMen, kWomen).exitCode != 0)
            return QString();
        const QString backup = ds.backUp();
        const Run shipped = loadFiles({QStringLiteral(FM_DATA_DIR "/weight-limits-men.csv"),
                                       QStringLiteral(FM_DATA_DIR "/weight-limits-women.csv")});
        return shipped.exitCode == 0 ? backup : QString();
    }
};

void TestLoadWeightLimitsFaults::lockedTablesGiveUpWithinOneWait_data()
{
    QTest::addColumn<bool>("readersLockedOut");
    QTest::addColumn<QString>("failure");
    const bool sqlite = TestDataSource::source() == TestDataSource::Source::SQLite;
    QTest::addRow("readers locked out") << true << "the rows of dx1234_m and dx1234_w could not be read: ";
    // A server keeps a reader from no writer.
    if (sqlite)
        QTest::addRow("a reader keeps the COMMIT waiting") << false << "the COMMIT failed: ";
}

void TestLoadWeightLimitsFaults::lockedTablesGiveUpWithinOneWait()
{
    QFETCH(bool, readersLockedOut);
    QFETCH(QString, failure);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList before = dump();
    // Longer than the fixture's wait, so that a load that waited twice shows.
    const int wait = 3000;
    {
        OtherSession other;
        QVERIFY2(readersLockedOut ? other.lockOutReaders() : other.holdRows(), qPrintable(other.error()));
        QElapsedTimer took;
        took.start();
        const Run run = load(kMen, kWomen, lockWait(ds, wait));
        const qint64 ms = took.elapsed();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(ms < wait + 2000, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
        // The driver's word on the lock that outlasted the data source's wait.
        QVERIFY2(run.err.startsWith(failure), qPrintable(run.err));
        QVERIFY2(run.err.contains(TestDataSource::source() == TestDataSource::Source::SQLite
                                      ? QLatin1String("locked")
                                      : QLatin1String("lock timeout")),
                 qPrintable(run.err));
        QVERIFY2(run.err.endsWith(QLatin1String("Rolled back: dx1234_m and dx1234_w are as they were.\n")),
                 qPrintable(run.err));
        QVERIFY(other.release());
    }
    QCOMPARE(dump(), before);
    // Once the lock is gone the same files load.
    QCOMPARE(load(kMen, kWomen).exitCode, 0);
    QCOMPARE(ds.scalar(QStringLiteral("SELECT z1 FROM dx1234_w WHERE s = 140")).toDouble(), 28.0);
}

void TestLoadWeightLimitsFaults::aWaitWritesOneLineAtMost_data()
{
    QTest::addColumn<bool>("readersLockedOut"); // every reader kept out, not only writers
    QTest::addColumn<bool>("outlasting");       // the lock outlasts the wait
    QTest::addRow("readers locked out, let go 2 s into the wait") << true << false;
    QTest::addRow("a write lock let go 2 s into the wait") << false << false;
    QTest::addRow("a write lock held past the wait") << false << true;
}

// Another program keeps every reader out, or holds a write lock on the weight tables, as the load begins.
// Let go within the wait, the load goes through and writes nothing but what it loaded, however often it tried
// meanwhile; held past the wait, the load fails and writes its report and one line more at most: Qt's warning of the
// statement that failed, as for any statement that fails.
void TestLoadWeightLimitsFaults::aWaitWritesOneLineAtMost()
{
    QFETCH(bool, readersLockedOut);
    QFETCH(bool, outlasting);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList before = dump();
    write("men.csv", kMen);
    write("women.csv", kWomen);
    OtherSession other;
    const auto lock = [&] {
        if (readersLockedOut)
            return other.lockOutReaders();
        // Writers kept out, readers let in: SQLite's write lock is on the whole file.
        return other.begin()
            && (TestDataSource::source() == TestDataSource::Source::SQLite
                || other.exec(QStringLiteral("LOCK TABLE dx1234_m IN SHARE MODE")));
    };
    QVERIFY2(lock(), qPrintable(other.error()));
    QProcess p;
    start(p, {QStringLiteral("men.csv"), QStringLiteral("women.csv")}, lockWait(ds, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(loaderWaits(ds, p.processId()), 5000);
    if (!outlasting) {
        QTest::qWait(2000);
        QVERIFY(other.release());
    }
    const Run run = finish(p);
    if (outlasting) {
        QVERIFY(other.release());
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QCOMPARE(run.warnings.size(), 1);
        QVERIFY2(run.warnings[0].startsWith(QLatin1String("QODBCResult::exec: Unable to execute statement: ")),
                 qPrintable(run.warnings[0]));
        QVERIFY2(run.err.startsWith(QLatin1String("the rows of dx1234_m could not be deleted: ")), qPrintable(run.err));
        QVERIFY2(run.err.endsWith(QLatin1String("\nRolled back: dx1234_m and dx1234_w are as they were.\n")),
                 qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 2);
        QCOMPARE(dump(), before);
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.warnings.join(QLatin1Char('\n'))));
    QCOMPARE(run.warnings, QStringList());
    QCOMPARE(run.err, QString());
    QVERIFY2(run.out.startsWith(QLatin1String("Loaded into the data source vemka:\n")), qPrintable(run.out));
    QCOMPARE(ds.scalar(QStringLiteral("SELECT z1 FROM dx1234_w WHERE s = 140")).toDouble(), 28.0);
}

void TestLoadWeightLimitsFaults::connectionLostAtTheCommit_data()
{
    QTest::addColumn<bool>("committed");
    // "", what keeps the look from being made, or another program's change of the tables before it
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<bool>("holdingTheRows"); // the tables hold the files' rows before the load
    QTest::addColumn<QByteArray>("men");      // the men's file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QString filesRows = QStringLiteral(
        "\nA look on a new connection shows that dx1234_m and dx1234_w hold the rows of men.csv and women.csv:\n");
    const QString rowsOfBefore = QStringLiteral(
        "\nA look on a new connection shows that dx1234_m and dx1234_w hold the rows they held before "
        "the load, not those of men.csv and women.csv; to have the files' rows, run the same command "
        "again.\n");
    QTest::addRow("the COMMIT carried out, its answer lost") << true << "" << false << kMen << 0 << filesRows;
    // psqlODBC reads a REAL as the single-precision number PostgreSQL keeps, not as the file wrote it.
    QTest::addRow("the COMMIT carried out, its answer lost, limits finer than a REAL keeps")
        << true << "" << false << table(Sex::Male, {{170, "170,55.123456789,60.987654321,65.5,70.5\n"}}) << 0
        << filesRows;
    QTest::addRow("the COMMIT lost on its way") << false << "" << false << kMen << 1 << rowsOfBefore;
    QTest::addRow("the COMMIT lost on its way, the tables holding the files' rows already")
        << false << "" << true << kMen << 0
        << "\nA look on a new connection shows that dx1234_m and dx1234_w hold the rows of men.csv and women.csv, as "
           "they did before the load:\n";
    QTest::addRow("the COMMIT carried out, the server unreachable after")
        << true << "unreachable" << false << kMen << 3
        << "\nWhether the COMMIT went through cannot be found out now: a look on a new connection failed: ";
    QTest::addRow("the COMMIT carried out, the tables locked after")
        << true << "locked" << false << kMen << 3
        << "\nWhether the COMMIT went through cannot be found out now: a look on a new connection failed: ";
    const QString changed = QStringLiteral(
        "\nA look on a new connection shows that dx1234_m and dx1234_w hold neither the rows of "
        "men.csv and women.csv nor those they held before: another program changed them meanwhile.");
    QTest::addRow("the COMMIT carried out, the tables changed by another program before the look")
        << true << "changed" << false << kMen << 1 << changed;
    QTest::addRow("the COMMIT lost on its way, the tables changed by another program before the look")
        << false << "changed" << false << kMen << 1 << changed;
    // Another loader before the look: the tables hold what the look sees, whoever's COMMIT put it there.
    QTest::addRow("the COMMIT lost on its way, another loader loading the same files before the look")
        << false << "the same files loaded" << false << kMen << 0 << filesRows;
    QTest::addRow("the COMMIT carried out, another loader loading the old files back before the look")
        << true << "the old files loaded" << false << kMen << 1 << rowsOfBefore;
    // A server that stops answering after the loss: finding out tries once to connect, which gives up
    // after the data source's 5 s.
    const QString unknown = QStringLiteral(
        "\nWhether the COMMIT went through cannot be found out now: a look on a new connection failed: ");
    QTest::addRow("the COMMIT carried out, the server frozen after")
        << true << "frozen" << false << kMen << 3 << unknown;
    QTest::addRow("the COMMIT lost on its way, the server frozen after")
        << false << "frozen" << false << kMen << 3 << unknown;
}

// The connection goes as the loader commits. A look at the tables on a new connection says whether the
// COMMIT went through as far as it can tell, and the loader says what is so; where it cannot look (the
// server cannot be reached, or a lock outlasts the load's one wait), it says that it cannot tell, and
// how to find out, without a second wait; where another program changed the tables before the look
// (another load), it says so, not that they are as they were.
void TestLoadWeightLimitsFaults::connectionLostAtTheCommit()
{
    QFETCH(bool, committed);
    QFETCH(QString, afterwards);
    QFETCH(bool, holdingTheRows);
    QFETCH(QByteArray, men);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (TestDataSource::source() == TestDataSource::Source::SQLite)
        QSKIP("an embedded SQLite database has no connection to lose");
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    if (holdingTheRows)
        QCOMPARE(load(men, kWomen).exitCode, 0);
    const QStringList before = dump();
    std::optional<HeldElsewhere> locker;
    std::optional<Run> otherLoad;
    bool frozen = false;
    // Thawed whatever this test comes to: the next ones use the server.
    const auto thaw = qScopeGuard([&] {
        if (frozen)
            ds.freezeServer(false);
    });
    QElapsedTimer sinceTheLoss;
    const Run run = loadLosing(
        ds, "COMMIT", committed ? StatementProxy::Lose::Answer : StatementProxy::Lose::Statement,
        [&](StatementProxy &proxy) {
            if (afterwards == QLatin1String("unreachable"))
                proxy.refuseConnections(true);
            if (afterwards == QLatin1String("locked"))
                locker.emplace(&OtherSession::lockOutReaders, 3000);
            if (afterwards == QLatin1String("changed"))
                OtherSession().exec(QStringLiteral("UPDATE dx1234_m SET z4 = 99 WHERE s = 170"));
            if (afterwards == QLatin1String("the same files loaded"))
                otherLoad = loadFiles({QStringLiteral("men.csv"), QStringLiteral("women.csv")});
            if (afterwards == QLatin1String("the old files loaded"))
                otherLoad = loadFiles({QStringLiteral(FM_DATA_DIR "/weight-limits-men.csv"),
                                       QStringLiteral(FM_DATA_DIR "/weight-limits-women.csv")});
            if (afterwards == QLatin1String("frozen"))
                frozen = ds.freezeServer(true);
            sinceTheLoss.start();
        },
        {}, men);
    const qint64 ms = sinceTheLoss.elapsed();
    if (frozen)
        QVERIFY2(ds.freezeServer(false), qPrintable(ds.error()));
    frozen = false;
    if (locker)
        QVERIFY2(locker->holding(), qPrintable(locker->error()));
    locker.reset();
    if (otherLoad)
        QVERIFY2(otherLoad->exitCode == 0, qPrintable(otherLoad->err));
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    const QString lost = QStringLiteral("the connection to the data source vemka was lost at the COMMIT: ");
    const QString &text = exitCode == 0 ? run.out : run.err;
    QCOMPARE(exitCode == 0 ? run.err : run.out, QString());
    QVERIFY2(text.startsWith(lost), qPrintable(text));
    QVERIFY2(text.contains(said), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("Rolled back")) && !text.contains(QLatin1String("cannot be reached")),
             qPrintable(text));
    // The look sees what the tables hold, not whose COMMIT put it there.
    QVERIFY2(!text.contains(QLatin1String("that the COMMIT")), qPrintable(text));
    if (holdingTheRows)
        QVERIFY2(!text.contains(QLatin1String("went through.")), qPrintable(text));
    if (exitCode == 0)
        QVERIFY2(text.endsWith(QLatin1String(":\n"
                                             "  dx1234_m: 51 rows, from men.csv\n"
                                             "  dx1234_w: 47 rows, from women.csv\n")),
                 qPrintable(text));
    if (exitCode == 3) {
        QVERIFY2(
            text.contains(QLatin1String(
                "\nUnknown whether dx1234_m and dx1234_w hold the rows of men.csv and women.csv or are as they were.")),
            qPrintable(text));
        // The look waits only for what is left of the load's one wait (1 s here), and tries once to connect,
        // which a frozen server makes last the data source's 5 s (twice that would be past 10 s).
        const qint64 bound = afterwards == QLatin1String("frozen") ? 7500 : 1500;
        QVERIFY2(ms < bound, qPrintable(QString::number(ms)));
    }
    if (afterwards == QLatin1String("changed")) {
        QVERIFY2(!text.contains(QLatin1String("as they were")), qPrintable(text));
        QCOMPARE(ds.scalar(QStringLiteral("SELECT z4 FROM dx1234_m WHERE s = 170")).toDouble(), 99.0);
        return;
    }
    if (afterwards == QLatin1String("the old files loaded")) {
        QCOMPARE(dump(), before);
        return;
    }
    if (!committed && afterwards != QLatin1String("the same files loaded")) {
        QCOMPARE(dump(), before);
        return;
    }
    // The tables hold the files' rows: loading them again changes nothing.
    const QStringList loaded = dump();
    QVERIFY(loaded != before);
    QCOMPARE(load(men, kWomen).exitCode, 0);
    QCOMPARE(dump(), loaded);
}

void TestLoadWeightLimitsFaults::databaseFileReplacedDuringTheLoad_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("lockedAfter"); // another program holds the file there now past the load's end
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::addRow("a backup of the tables as the load found them")
        << "as found" << false << 1
        << "\nNothing was loaded into the file that the data source vemka names now; a look at it shows that "
           "dx1234_m and dx1234_w there hold the rows they held before the load, not those of men.csv and "
           "women.csv; to have the files' rows, run the same command again.\n";
    QTest::addRow("a backup holding the files' rows already")
        << "the files' rows" << false << 0
        << "\nNothing was loaded into the file that the data source vemka names now; a look at it shows that "
           "dx1234_m and dx1234_w there hold the rows of men.csv and women.csv:\n";
    QTest::addRow("a backup holding the files' rows, that another program holds past the load")
        << "the files' rows" << true << 3
        << "\nNothing was loaded into the file that the data source vemka names now, and that file cannot be "
           "read: [SQLite]database is locked (5)\nWhat dx1234_m and dx1234_w there hold cannot be told. Once the "
           "file can be read, compare their rows (SELECT s, z1, z2, z3, z4 FROM dx1234_m ORDER BY s; the same "
           "for dx1234_w) with the files, or run the same command again: it loads the files either way.\n";
    QTest::addRow("the file removed") << "none" << false << 1
                                      << "\nNothing was loaded into the file that the data source vemka names: "
                                         "no file is there now.\n";
}

// While the loader's transaction is open (its COMMIT waits for another program's read), the database
// file is replaced by a backup or removed. The load went into the file that is no longer there: the
// loader says that nothing was loaded into the file there now and what that file's tables hold, or
// that it cannot tell and how to find out, never that its COMMIT went through.
void TestLoadWeightLimitsFaults::databaseFileReplacedDuringTheLoad()
{
    QFETCH(QString, replacement);
    QFETCH(bool, lockedAfter);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (TestDataSource::source() != TestDataSource::Source::SQLite)
        QSKIP("a server's database has no file of the program's");
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QString backup = backupHolding(ds, replacement);
    QVERIFY2(replacement == QLatin1String("none") || !backup.isEmpty(), qPrintable(ds.error()));
    const QStringList before = dump();
    write("men.csv", kMen);
    write("women.csv", kWomen);

    OtherSession reader;
    QVERIFY2(reader.holdRows(), qPrintable(reader.error()));
    QProcess p;
    start(p, {QStringLiteral("men.csv"), QStringLiteral("women.csv")}, lockWait(ds, 5000));
    QVERIFY(TestDataSource::replaceWhenACommitWaits(backup));
    std::optional<OtherSession> locker; // on the file there now
    if (lockedAfter) {
        locker.emplace();
        QVERIFY2(locker->lockOutReaders(), qPrintable(locker->error()));
    }
    QVERIFY(reader.release());
    const Run run = finish(p);
    if (locker)
        QVERIFY(locker->release());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    const QString &text = exitCode == 0 ? run.out : run.err;
    QCOMPARE(exitCode == 0 ? run.err : run.out, QString());
    QVERIFY2(text.startsWith(QLatin1String("the database file ")), qPrintable(text));
    QVERIFY2(text.section(QLatin1Char('\n'), 0, 0)
                 .contains(replacement == QLatin1String("none") ? QLatin1String(" was removed")
                                                                : QLatin1String(" was replaced")),
             qPrintable(text));
    QVERIFY2(text.contains(said), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("that the COMMIT")) && !text.contains(QLatin1String("Loaded"))
                 && !text.contains(QLatin1String("connection")),
             qPrintable(text));
    if (replacement == QLatin1String("none")) {
        QVERIFY(!QFile::exists(ds.databasePath()));
        return;
    }
    QVERIFY2(ds.reconnect(), qPrintable(ds.error()));
    if (replacement == QLatin1String("the files' rows"))
        QVERIFY2(text.endsWith(exitCode == 0 ? QString(said
                                                       + QStringLiteral("  dx1234_m: 51 rows, from men.csv\n"
                                                                        "  dx1234_w: 47 rows, from women.csv\n"))
                                             : said),
                 qPrintable(text));
    else
        QCOMPARE(dump(), before);
}

void TestLoadWeightLimitsFaults::databaseFileGoneWhileTheLoadWaits_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::addRow("the file removed") << "none" << 1
                                      << "\nNothing was loaded into the file that the data source vemka names: "
                                         "no file is there now.\n";
    QTest::addRow("a backup restored over it")
        << "as found" << 1
        << "\nNothing was loaded into the file that the data source vemka names now; a look at it shows that "
           "dx1234_m and dx1234_w there hold the rows they held before the load, not those of men.csv and "
           "women.csv; to have the files' rows, run the same command again.\n";
    QTest::addRow("a backup holding the files' rows restored over it")
        << "the files' rows" << 0
        << "\nNothing was loaded into the file that the data source vemka names now; a look at it shows that "
           "dx1234_m and dx1234_w there hold the rows of men.csv and women.csv:\n"
           "  dx1234_m: 51 rows, from men.csv\n"
           "  dx1234_w: 47 rows, from women.csv\n";
}

// The database file is removed, or a backup moved over it, while the loader's first write waits for
// another program's write lock: the write fails, and the loader says what became of the file and what
// the tables there hold, the files' rows as well, not that tables there are as they were.
void TestLoadWeightLimitsFaults::databaseFileGoneWhileTheLoadWaits()
{
    QFETCH(QString, replacement);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (TestDataSource::source() != TestDataSource::Source::SQLite)
        QSKIP("a server's database has no file of the program's");
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QString backup = backupHolding(ds, replacement);
    QVERIFY2(replacement == QLatin1String("none") || !backup.isEmpty(), qPrintable(ds.error()));
    const QStringList before = dump();
    write("men.csv", kMen);
    write("women.csv", kWomen);
    OtherSession writer;
    QVERIFY2(writer.holdWriteLock(), qPrintable(writer.error()));
    QProcess p;
    start(p, {QStringLiteral("men.csv"), QStringLiteral("women.csv")}, lockWait(ds, 5000));
    // The loader has connected and read the tables as it found them; its first write tries again and again.
    QVERIFY(TestDataSource::replaceWhenAWriteWaits(backup));
    QVERIFY(writer.release());
    const Run run = finish(p);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    const QString &text = exitCode == 0 ? run.out : run.err;
    QCOMPARE(exitCode == 0 ? run.err : run.out, QString());
    QVERIFY2(text.section(QLatin1Char('\n'), 0, 0)
                 .contains(replacement == QLatin1String("none") ? QLatin1String(" was removed")
                                                                : QLatin1String(" was replaced")),
             qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("as they were")) && !text.contains(QLatin1String("Rolled back"))
                 && !text.contains(QLatin1String("another program")),
             qPrintable(text));
    QVERIFY2(text.endsWith(said), qPrintable(text));
    if (replacement == QLatin1String("none")) {
        QVERIFY(!QFile::exists(ds.databasePath()));
        return;
    }
    QVERIFY2(ds.reconnect(), qPrintable(ds.error()));
    if (exitCode == 1)
        QCOMPARE(dump(), before);
}

void TestLoadWeightLimitsFaults::connectionLostDuringTheLoad_data()
{
    QTest::addColumn<QByteArray>("lost");
    QTest::addRow("an INSERT") << QByteArray("INSERT INTO dx1234_w");
    // The driver's own steps around each statement of a transaction.
    QTest::addRow("the driver's SAVEPOINT") << QByteArray("SAVEPOINT");
    QTest::addRow("the driver's RELEASE of its SAVEPOINT") << QByteArray("RELEASE");
}

// The connection goes in the middle of the load: the loader says so, with the loss as its cause (not a
// step of the driver's own, not a sound row refused), and nothing was loaded.
void TestLoadWeightLimitsFaults::connectionLostDuringTheLoad()
{
    QFETCH(QByteArray, lost);
    if (TestDataSource::source() == TestDataSource::Source::SQLite)
        QSKIP("an embedded SQLite database has no connection to lose");
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList before = dump();
    // Once the load has begun to write.
    const Run run = loadLosing(ds, lost, StatementProxy::Lose::Statement, {}, "DELETE FROM dx1234_m");
    QVERIFY2(run.exitCode == 1, qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QLatin1String("the connection to the data source vemka was lost: ")),
             qPrintable(run.err));
    const QString cause = run.err.section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(!cause.contains(QLatin1String("refused")) && !cause.contains(QLatin1String("SAVEPOINT")),
             qPrintable(run.err));
    QVERIFY2(
        cause.mid(cause.indexOf(QLatin1String(": ")) + 2).contains(QLatin1String("connection"), Qt::CaseInsensitive),
        qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QLatin1String("\nRolled back: dx1234_m and dx1234_w are as they were.\n")),
             qPrintable(run.err));
    QCOMPARE(dump(), before);
}

QTEST_MAIN(TestLoadWeightLimitsFaults)
#include "tst_load_weight_limits_faults.moc"
