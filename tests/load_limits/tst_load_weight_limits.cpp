// The weight-limit loader as an administrator runs it: the built executable, started through
// scripts/start on the data source vemka that ODBCINI names, SQLite and PostgreSQL alike. Both tables
// are replaced together or not at all, a file the program could not score by is refused before the
// database is reached, and a score window that is open meanwhile scores with the new rows when a
// field is next left.
#include "common/weight_limit_file.h"
#include "common/weight_limits.h"
#include "runtime/messagebox.h"
#include "score_window_driver.h"
#include "statement_proxy.h"
#include "test_data_source.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using common::Sex;
using common::WeightLimitLookup;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Both tables row by row, each limit as the database writes it, read on a connection of its own.
QStringList dump()
{
    const QString name = QStringLiteral("dump");
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(TestDataSource::connectString());
        if (!db.open())
            rows << QStringLiteral("cannot open: ") + db.lastError().text();
        for (const char *table : {"dx1234_m", "dx1234_w"}) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT s, CAST(z1 AS VARCHAR), CAST(z2 AS VARCHAR), CAST(z3 AS VARCHAR), "
                                       "CAST(z4 AS VARCHAR) FROM %1 ORDER BY s")
                            .arg(QLatin1String(table))))
                rows << QStringLiteral("cannot read: ") + q.lastError().text();
            while (q.next())
                rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(QLatin1String(table), q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).toString(), q.value(3).toString(), q.value(4).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

const QByteArray kHeader("s,z1,z2,z3,z4\n");

// A table with a row for every height that the lookup of `sex` reads, the height of 140 cm on line 2,
// limits rising with the height; a height in `changed` has the line given there instead (none where
// empty).
QByteArray table(Sex sex, const QMap<int, QByteArray> &changed = {}, double shift = 0)
{
    QByteArray csv = kHeader;
    const common::HeightRange range = common::lookedUpHeights(sex);
    for (int s = range.lowest; s <= range.highest; ++s) {
        if (changed.contains(s)) {
            csv += changed[s];
            continue;
        }
        const double z1 = 30 + (s - range.lowest) * 0.5 + shift;
        csv += QStringLiteral("%1,%2,%3,%4,%5\n").arg(s).arg(z1).arg(z1 + 5).arg(z1 + 10).arg(z1 + 15).toUtf8();
    }
    return csv;
}

const QByteArray kMen = table(Sex::Male);
const QByteArray kWomen = table(Sex::Female, {}, -2);

// Whether the loader (process `pid`) waits for another session's lock: on a server, a lock it asked
// for and was not granted; SQLite waits in the loader itself, which then has the file open.
bool loaderWaits(TestDataSource &ds, qint64 pid)
{
    if (TestDataSource::source() == TestDataSource::Source::PostgreSQL)
        return ds.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")).toInt() > 0;
    const QString file = QFileInfo(ds.databasePath()).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::ranges::any_of(entries,
                               [&](const QString &fd) { return QFile::symLinkTarget(fds.filePath(fd)) == file; });
}

// Reads of a file by any process from the moment it is made on (inotify).
class ReadWatch {
public:
    explicit ReadWatch(const QString &file)
    {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, QFile::encodeName(file).constData(), IN_ACCESS) < 0)
            error_ = qt_error_string(errno);
    }
    ~ReadWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadWatch(const ReadWatch &) = delete;
    ReadWatch &operator=(const ReadWatch &) = delete;
    QString error() const { return error_.isEmpty() ? QStringLiteral("nothing read the file") : error_; }

    // True once the file is read still `spanMs` after the first read seen, within `withinMs`: a reader
    // that keeps trying, as SQLite does every few ms while a lock keeps it out.
    bool waitForReadsSpanning(int spanMs, int withinMs)
    {
        QElapsedTimer waited, sinceFirst;
        waited.start();
        for (qint64 left = withinMs; error_.isEmpty() && left > 0; left = withinMs - waited.elapsed()) {
            pollfd watched{fd_, POLLIN, 0};
            if (::poll(&watched, 1, int(left)) != 1)
                return false;
            // Read at once, so that the next read makes an event of its own.
            char events[4096];
            while (::read(fd_, events, sizeof events) > 0) {}
            if (!sinceFirst.isValid())
                sinceFirst.start();
            else if (sinceFirst.elapsed() >= spanMs)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    QString error_;
};

} // namespace

class TestLoadWeightLimits : public QObject {
    Q_OBJECT
private slots:
    void shippedFilesReplaceBothTables();
    void schoolFileWithByteOrderMarkAndCrlf();
    void rowsOutsideTheLookedUpHeightsLoadAndAreNamed();
    void refusedFilesChangeNothing_data();
    void refusedFilesChangeNothing();
    void oneFileForBothTablesIsRefused_data();
    void oneFileForBothTablesIsRefused();
    void aRowTheDatabaseRefusesChangesNothing();
    void aFaultOfATableBlamesNoLine_data();
    void aFaultOfATableBlamesNoLine();
    void lockedTablesGiveUpWithinOneWait_data();
    void lockedTablesGiveUpWithinOneWait();
    void aLockReleasedWithinTheWaitLoads();
    void withoutTheDatabaseNothingIsLoaded();
    void connectionLostAtTheCommit_data();
    void connectionLostAtTheCommit();
    void databaseFileReplacedDuringTheLoad_data();
    void databaseFileReplacedDuringTheLoad();
    void databaseFileGoneWhileTheLoadWaits_data();
    void databaseFileGoneWhileTheLoadWaits();
    void connectionLostDuringTheLoad_data();
    void connectionLostDuringTheLoad();
    void openScoreWindowUsesNewRowsAtNextFocusOut();

private:
    using Environment = QHash<QString, QString>;
    // Writes the two files into the test's folder and runs the loader on them there.
    Run load(const QByteArray &men, const QByteArray &women, const Environment &env = {});
    void write(const char *name, const QByteArray &content);
    // The loader on `files` in the test's folder, with `env` over the test's own environment.
    void start(QProcess &p, const QStringList &files, const Environment &env = {});
    Run finish(QProcess &p);
    Run loadFiles(const QStringList &files, const Environment &env = {});
    // A data source vemka that cannot be reached: a loader that connects says so.
    Environment unreachable();
    // The data source's wait for another connection's lock made `ms`.
    Environment lockWait(const TestDataSource &ds, int ms);
    // kMen and kWomen loaded through a proxy that loses the first statement beginning with `words` as
    // `how` says; then `afterwards` runs, in the proxy's thread, before the loader learns of the loss.
    Run loadLosing(const TestDataSource &ds, const QByteArray &words, StatementProxy::Lose how,
                   const std::function<void(StatementProxy &)> &afterwards = {}, const QByteArray &after = {});
    // The data source's definition with one line `key=value` changed.
    Environment changedSource(const TestDataSource &ds, const QString &key, const QString &value);

    QTemporaryDir dir_;
};

void TestLoadWeightLimits::write(const char *name, const QByteArray &content)
{
    QFile f(dir_.filePath(QLatin1String(name)));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", name);
}

Run TestLoadWeightLimits::load(const QByteArray &men, const QByteArray &women, const Environment &env)
{
    write("men.csv", men);
    write("women.csv", women);
    return loadFiles({QStringLiteral("men.csv"), QStringLiteral("women.csv")}, env);
}

void TestLoadWeightLimits::start(QProcess &p, const QStringList &files, const Environment &env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());
    p.setProcessEnvironment(environment);
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(FM_SOURCE_DIR "/scripts/start"), QStringLiteral(FM_LOADER)} + files);
}

Run TestLoadWeightLimits::finish(QProcess &p)
{
    Run run;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("the loader did not end: ") + p.errorString();
        return run;
    }
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

Run TestLoadWeightLimits::loadFiles(const QStringList &files, const Environment &env)
{
    QProcess p;
    start(p, files, env);
    return finish(p);
}

TestLoadWeightLimits::Environment TestLoadWeightLimits::unreachable()
{
    write("unreachable.ini",
          QStringLiteral("[vemka]\nDriver=SQLite3\nDatabase=%1\nNoCreat=1\n")
              .arg(dir_.filePath(QStringLiteral("no such folder/vemka.db")))
              .toUtf8());
    return {{QStringLiteral("ODBCINI"), dir_.filePath(QStringLiteral("unreachable.ini"))}};
}

TestLoadWeightLimits::Environment TestLoadWeightLimits::lockWait(const TestDataSource &ds, int ms)
{
    if (TestDataSource::source() == TestDataSource::Source::PostgreSQL)
        return {{QStringLiteral("PGOPTIONS"), QStringLiteral("-c lock_timeout=%1").arg(ms)}};
    return changedSource(ds, QStringLiteral("Timeout"), QString::number(ms));
}

Run TestLoadWeightLimits::loadLosing(const TestDataSource &ds, const QByteArray &words, StatementProxy::Lose how,
                                     const std::function<void(StatementProxy &)> &afterwards, const QByteArray &after)
{
    StatementProxy proxy;
    if (!proxy.start())
        return {-1, QString(), proxy.error()};
    proxy.loseNext(
        words, how,
        [&proxy, afterwards] {
            if (afterwards)
                afterwards(proxy);
        },
        after);
    Run run = load(kMen, kWomen, changedSource(ds, QStringLiteral("Port"), QString::number(proxy.port())));
    if (proxy.lost() != 1)
        run = {-1, run.out, QStringLiteral("no statement began with ") + QString::fromLatin1(words)};
    return run;
}

TestLoadWeightLimits::Environment TestLoadWeightLimits::changedSource(const TestDataSource &ds, const QString &key,
                                                                      const QString &value)
{
    QFile ini(ds.iniPath());
    if (!ini.open(QIODevice::ReadOnly))
        qFatal("cannot read the data source's odbc.ini");
    const QRegularExpression line(QStringLiteral("(?m)^%1=.*$").arg(key));
    write("changed.ini", QString::fromUtf8(ini.readAll()).replace(line, key + QLatin1Char('=') + value).toUtf8());
    return {{QStringLiteral("ODBCINI"), dir_.filePath(QStringLiteral("changed.ini"))}};
}

void TestLoadWeightLimits::shippedFilesReplaceBothTables()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList shipped = dump();
    QCOMPARE(shipped.size(), 51 + 47);
    // Tables that differ from the shipped ones in a row missing, one changed and one added.
    QVERIFY(ds.exec(QStringLiteral("DELETE FROM dx1234_m WHERE s = 170")));
    QVERIFY(ds.exec(QStringLiteral("UPDATE dx1234_w SET z4 = 99 WHERE s = 150")));
    QVERIFY(ds.exec(QStringLiteral("INSERT INTO dx1234_m (s, z1, z2, z3, z4) VALUES (100, 1, 2, 3, 4)")));
    QVERIFY(dump() != shipped);

    const Run run = loadFiles(
        {QStringLiteral(FM_DATA_DIR "/weight-limits-men.csv"), QStringLiteral(FM_DATA_DIR "/weight-limits-women.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out,
             QStringLiteral("Loaded into the data source vemka:\n"
                            "  dx1234_m: 51 rows, from " FM_DATA_DIR "/weight-limits-men.csv\n"
                            "  dx1234_w: 47 rows, from " FM_DATA_DIR "/weight-limits-women.csv\n"));
    QCOMPARE(dump(), shipped);
}

void TestLoadWeightLimits::schoolFileWithByteOrderMarkAndCrlf()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QByteArray men("\xEF\xBB\xBF"
                   "source,z4,z3,z2,z1,s\r\n");
    for (int s = 140; s <= 190; ++s)
        men += QStringLiteral("\"official, 2014\",%1.5,%2.5,%3.5,%4.5,%5\r\n")
                   .arg(s - 95)
                   .arg(s - 100)
                   .arg(s - 105)
                   .arg(s - 110)
                   .arg(s)
                   .toUtf8();
    const Run run = load(men, kWomen);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QLatin1String("dx1234_m: 51 rows, from men.csv\n")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QLatin1String("dx1234_w: 47 rows, from women.csv\n")), qPrintable(run.out));
    QCOMPARE(ds.count(QStringLiteral("dx1234_m")), 51);
    QCOMPARE(ds.count(QStringLiteral("dx1234_w")), 47);

    // The program reads them as they were written.
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    using Limits = std::array<std::optional<float>, 4>;
    QCOMPARE(common::lookupWeightLimits(Sex::Male, 150.5f).limits, (Limits{40.5f, 45.5f, 50.5f, 55.5f}));
    QCOMPARE(common::lookupWeightLimits(Sex::Male, 190.0f).limits, (Limits{80.5f, 85.5f, 90.5f, 95.5f}));
    QCOMPARE(common::lookupWeightLimits(Sex::Female, 152.0f).limits, (Limits{34.0f, 39.0f, 44.0f, 49.0f}));
}

void TestLoadWeightLimits::rowsOutsideTheLookedUpHeightsLoadAndAreNamed()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const Run run = load(kMen + "139,29,34,39,44\n191,61,66,71,76\n192,62,67,72,77\n", kWomen);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QLatin1String(
                 "  dx1234_m: 54 rows, from men.csv\n"
                 "    (the rows of 139, 191-192 cm are never looked up: heights are scored from 140 to 190 cm)\n"
                 "  dx1234_w: 47 rows, from women.csv\n")),
             qPrintable(run.out));
    QCOMPARE(ds.count(QStringLiteral("dx1234_m")), 54);
}

void TestLoadWeightLimits::refusedFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("men");
    QTest::addColumn<QByteArray>("women");
    QTest::addColumn<QString>("problem");
    QTest::addRow("a row out of order")
        << table(Sex::Male, {{141, "141,41,46,45,56\n"}}) << kWomen
        << "men.csv:3: the limits are not in ascending order: z3 45 is not above z2 46\n";
    QTest::addRow("two equal limits") << table(Sex::Male, {{143, "143,45,45,55,60\n"}}) << kWomen
                                      << "men.csv:5: the limits are not in ascending order: z2 45 is not above z1 45\n";
    QTest::addRow("a limit below 0") << table(Sex::Male, {{143, "143,-5,45,50,55\n"}}) << kWomen
                                     << "men.csv:5: z1 -5 is not above 0 kg\n";
    QTest::addRow("a limit of 0") << kMen << table(Sex::Female, {{186, "186,0,45,50,55\n"}})
                                  << "women.csv:48: z1 0 is not above 0 kg\n";
    QTest::addRow("a height twice") << kMen << kWomen + "151,39,44,49,54\n"
                                    << "women.csv:49: the height 151 is there twice (first on line 13)\n";
    QTest::addRow("a text in a limit") << table(Sex::Male, {{141, "141,41,\"46 kg\",51,56\n"}}) << kWomen
                                       << "men.csv:3: z2 \"46 kg\" is not a number of kilograms\n";
    QTest::addRow("a NUL byte in a limit") << table(Sex::Male,
                                                    {{141,
                                                      QByteArray("141,41,46,51,5\0"
                                                                 "6\n",
                                                                 17)}})
                                           << kWomen << "men.csv:3: z4 \"5\\u00006\" is not a number of kilograms\n";
    QTest::addRow("a missing column")
        << kMen << QByteArray("s,z1,z2,z4\n150,38,43,53\n")
        << "women.csv:1: the header line has no column z3 (it has: \"s\", \"z1\", \"z2\", \"z4\")\n";
    QTest::addRow("a men's height missing")
        << table(Sex::Male, {{175, ""}}) << kWomen
        << "men.csv: no usable row for 175 cm: the men's table needs one for every whole "
           "centimetre from 140 to 190\n";
    QByteArray published = kHeader;
    for (int s = 144; s <= 169; ++s)
        published +=
            QStringLiteral("%1,%2,%3,%4,%5\n").arg(s).arg(s - 100).arg(s - 95).arg(s - 90).arg(s - 85).toUtf8();
    QTest::addRow("the published men's rows alone")
        << published << kWomen
        << "men.csv: no usable row for 140-143, 170-190 cm: the men's table needs one for every "
           "whole centimetre from 140 to 190\n";
    QTest::addRow("the women's lowest and highest heights missing")
        << kMen << table(Sex::Female, {{140, ""}, {186, ""}})
        << "women.csv: no usable row for 140, 186 cm: the women's table needs one "
           "for every whole centimetre from 140 to 186\n";
    QTest::addRow("the men's file as the women's")
        << kMen << kMen << "men.csv and women.csv hold the same rows: both tables would hold the same limits.\n";
    QList<QByteArray> rows = kMen.split('\n');
    rows.removeAll(QByteArray());
    rows.removeFirst();
    std::reverse(rows.begin(), rows.end());
    QByteArray reworked("\xEF\xBB\xBF"
                        "s,z1,z2,z3,z4,note\r\n");
    for (const QByteArray &row : rows)
        reworked += row + ",copied\r\n";
    QTest::addRow("the men's rows in another order and form")
        << kMen << reworked << "men.csv and women.csv hold the same rows: both tables would hold the same limits.\n";
}

void TestLoadWeightLimits::refusedFilesChangeNothing()
{
    QFETCH(QByteArray, men);
    QFETCH(QByteArray, women);
    QFETCH(QString, problem);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList before = dump();

    const Run run = load(men, women);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, problem + QStringLiteral("Nothing was loaded: dx1234_m and dx1234_w are as they were.\n"));
    QCOMPARE(dump(), before);
    QVERIFY(!ds.anotherSessionHoldsTransaction());
    // Refused before the data source is reached: the same words where it cannot be.
    const Run offline = load(men, women, unreachable());
    QCOMPARE(offline.exitCode, 1);
    QCOMPARE(offline.err, run.err);
}

void TestLoadWeightLimits::oneFileForBothTablesIsRefused_data()
{
    QTest::addColumn<QString>("women");
    QTest::addRow("the same name twice") << "men.csv";
    QTest::addRow("another spelling of its path") << "./men.csv";
    QTest::addRow("a link to it") << "link.csv";
}

void TestLoadWeightLimits::oneFileForBothTablesIsRefused()
{
    QFETCH(QString, women);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    write("men.csv", kMen);
    QFile::remove(dir_.filePath(QStringLiteral("link.csv")));
    QVERIFY(QFile::link(QStringLiteral("men.csv"), dir_.filePath(QStringLiteral("link.csv"))));
    const QStringList before = dump();

    const QString refused = QStringLiteral("men.csv and %1 are one file: both tables would hold the same limits.\n"
                                           "Nothing was loaded: dx1234_m and dx1234_w are as they were.\n")
                                .arg(women);
    for (const Environment &env : {Environment(), unreachable()}) {
        const Run run = loadFiles({QStringLiteral("men.csv"), women}, env);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, refused);
    }
    QCOMPARE(dump(), before);
}

void TestLoadWeightLimits::aRowTheDatabaseRefusesChangesNothing()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    // A data source stricter than the loader's check: the men's table, already replaced in the
    // transaction, goes back with the women's.
    QVERIFY2(ds.exec(TestDataSource::source() == TestDataSource::Source::PostgreSQL
                         ? QStringLiteral("ALTER TABLE dx1234_w ADD CONSTRAINT no_153 CHECK (s <> 153) NOT VALID")
                         : QStringLiteral("CREATE TRIGGER no_153 BEFORE INSERT ON dx1234_w WHEN NEW.s = 153 "
                                          "BEGIN SELECT RAISE(ABORT, 'no row of 153 cm'); END")),
             qPrintable(ds.error()));
    const QStringList before = dump();
    const Run run = load(kMen, kWomen);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QLatin1String("women.csv:15: dx1234_w refused the row: ")), qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QLatin1String("Rolled back: dx1234_m and dx1234_w are as they were.\n")),
             qPrintable(run.err));
    QCOMPARE(dump(), before);
    QVERIFY(!ds.anotherSessionHoldsTransaction());
}

void TestLoadWeightLimits::aFaultOfATableBlamesNoLine_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("cause");
    QTest::addRow("a column renamed") << "ALTER TABLE dx1234_w RENAME COLUMN z4 TO z4_kg"
                                      << "the rows of dx1234_m and dx1234_w could not be read: "
                                      << "z4";
    if (TestDataSource::source() == TestDataSource::Source::PostgreSQL)
        QTest::addRow("the right to insert revoked") << "REVOKE INSERT ON dx1234_w FROM fitmarkel"
                                                     << "dx1234_w takes no rows: "
                                                     << "permission denied";
}

// A table that the load cannot use is named with the driver's words; no line of a file is blamed.
void TestLoadWeightLimits::aFaultOfATableBlamesNoLine()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    QFETCH(QString, cause);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QVERIFY2(ds.exec(change), qPrintable(ds.error()));
    const QStringList before = dump();
    const Run run = load(kMen, kWomen);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(said), qPrintable(run.err));
    QVERIFY2(run.err.section(QLatin1Char('\n'), 0, 0).contains(cause), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String(".csv")), qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QLatin1String("Rolled back: dx1234_m and dx1234_w are as they were.\n")),
             qPrintable(run.err));
    QCOMPARE(dump(), before);
}

void TestLoadWeightLimits::lockedTablesGiveUpWithinOneWait_data()
{
    QTest::addColumn<bool>("readersLockedOut");
    QTest::addColumn<QString>("failure");
    const bool sqlite = TestDataSource::source() == TestDataSource::Source::SQLite;
    QTest::addRow("readers locked out") << true << "the rows of dx1234_m and dx1234_w could not be read: ";
    // A server keeps a reader from no writer.
    if (sqlite)
        QTest::addRow("a reader keeps the COMMIT waiting") << false << "the COMMIT failed: ";
}

void TestLoadWeightLimits::lockedTablesGiveUpWithinOneWait()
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

void TestLoadWeightLimits::aLockReleasedWithinTheWaitLoads()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    write("men.csv", kMen);
    write("women.csv", kWomen);
    OtherSession other;
    QVERIFY2(other.lockOutReaders(), qPrintable(other.error()));
    QProcess p;
    start(p, {QStringLiteral("men.csv"), QStringLiteral("women.csv")}, lockWait(ds, 5000));
    // Let go only once the loader is seen waiting for the lock.
    QTRY_VERIFY_WITH_TIMEOUT(loaderWaits(ds, p.processId()), 5000);
    QVERIFY(other.release());
    const Run run = finish(p);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(ds.scalar(QStringLiteral("SELECT z1 FROM dx1234_w WHERE s = 140")).toDouble(), 28.0);
}

void TestLoadWeightLimits::withoutTheDatabaseNothingIsLoaded()
{
    TestDataSource ds(TestDataSource::NoDatabase);
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const Run run = load(kMen, kWomen);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QLatin1String("Cannot connect to the data source vemka: ")), qPrintable(run.err));
    QVERIFY2(run.err.size() > 60, qPrintable(run.err)); // with the driver's text
}

void TestLoadWeightLimits::connectionLostAtTheCommit_data()
{
    QTest::addColumn<bool>("committed");
    // "", what keeps the look from being made, or another program's change of the tables before it
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<bool>("holdingTheRows"); // the tables hold the files' rows before the load
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QString filesRows = QStringLiteral(
        "\nA look on a new connection shows that dx1234_m and dx1234_w hold the rows of men.csv and women.csv:\n");
    const QString rowsOfBefore = QStringLiteral(
        "\nA look on a new connection shows that dx1234_m and dx1234_w hold the rows they held before "
        "the load, not those of men.csv and women.csv; to have the files' rows, run the same command "
        "again.\n");
    QTest::addRow("the COMMIT carried out, its answer lost") << true << "" << false << 0 << filesRows;
    QTest::addRow("the COMMIT lost on its way") << false << "" << false << 1 << rowsOfBefore;
    QTest::addRow("the COMMIT lost on its way, the tables holding the files' rows already")
        << false << "" << true << 0
        << "\nA look on a new connection shows that dx1234_m and dx1234_w hold the rows of men.csv and women.csv, as "
           "they did before the load:\n";
    QTest::addRow("the COMMIT carried out, the server unreachable after")
        << true << "unreachable" << false << 3
        << "\nWhether the COMMIT went through cannot be found out now: a look on a new connection failed: ";
    QTest::addRow("the COMMIT carried out, the tables locked after")
        << true << "locked" << false << 3
        << "\nWhether the COMMIT went through cannot be found out now: a look on a new connection failed: ";
    const QString changed = QStringLiteral(
        "\nA look on a new connection shows that dx1234_m and dx1234_w hold neither the rows of "
        "men.csv and women.csv nor those they held before: another program changed them meanwhile.");
    QTest::addRow("the COMMIT carried out, the tables changed by another program before the look")
        << true << "changed" << false << 1 << changed;
    QTest::addRow("the COMMIT lost on its way, the tables changed by another program before the look")
        << false << "changed" << false << 1 << changed;
    // Another loader before the look: the tables hold what the look sees, whoever's COMMIT put it there.
    QTest::addRow("the COMMIT lost on its way, another loader loading the same files before the look")
        << false << "the same files loaded" << false << 0 << filesRows;
    QTest::addRow("the COMMIT carried out, another loader loading the old files back before the look")
        << true << "the old files loaded" << false << 1 << rowsOfBefore;
    // A server that stops answering after the loss: finding out tries once to connect, which gives up
    // after the data source's 5 s.
    const QString unknown = QStringLiteral(
        "\nWhether the COMMIT went through cannot be found out now: a look on a new connection failed: ");
    QTest::addRow("the COMMIT carried out, the server frozen after") << true << "frozen" << false << 3 << unknown;
    QTest::addRow("the COMMIT lost on its way, the server frozen after") << false << "frozen" << false << 3 << unknown;
}

// The connection goes as the loader commits. A look at the tables on a new connection says whether the
// COMMIT went through as far as it can tell, and the loader says what is so; where it cannot look (the
// server cannot be reached, or a lock outlasts the load's one wait), it says that it cannot tell, and
// how to find out, without a second wait; where another program changed the tables before the look
// (another load), it says so, not that they are as they were.
void TestLoadWeightLimits::connectionLostAtTheCommit()
{
    QFETCH(bool, committed);
    QFETCH(QString, afterwards);
    QFETCH(bool, holdingTheRows);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (TestDataSource::source() == TestDataSource::Source::SQLite)
        QSKIP("an embedded SQLite database has no connection to lose");
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    if (holdingTheRows)
        QCOMPARE(load(kMen, kWomen).exitCode, 0);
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
    const Run run = loadLosing(ds, "COMMIT", committed ? StatementProxy::Lose::Answer : StatementProxy::Lose::Statement,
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
                               });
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
    QCOMPARE(load(kMen, kWomen).exitCode, 0);
    QCOMPARE(dump(), loaded);
}

void TestLoadWeightLimits::databaseFileReplacedDuringTheLoad_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::addRow("a backup of the tables as the load found them")
        << "as found" << 1
        << "\nNothing was loaded into the file that the data source vemka names now; a look at it shows that "
           "dx1234_m and dx1234_w there hold the rows they held before the load, not those of men.csv and "
           "women.csv; to have the files' rows, run the same command again.\n";
    QTest::addRow("a backup holding the files' rows already")
        << "the files' rows" << 0
        << "\nNothing was loaded into the file that the data source vemka names now; a look at it shows that "
           "dx1234_m and dx1234_w there hold the rows of men.csv and women.csv:\n";
    QTest::addRow("the file removed") << "none" << 1
                                      << "\nNothing was loaded into the file that the data source vemka names: "
                                         "no file is there now.\n";
}

// While the loader's transaction is open (its COMMIT waits for another program's read), the database
// file is replaced by a backup or removed. The load went into the file that is no longer there: the
// loader says that nothing was loaded into the file there now and what that file's tables hold, never
// that its COMMIT went through.
void TestLoadWeightLimits::databaseFileReplacedDuringTheLoad()
{
    QFETCH(QString, replacement);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (TestDataSource::source() != TestDataSource::Source::SQLite)
        QSKIP("a server's database has no file of the program's");
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QString backup;
    if (replacement == QLatin1String("the files' rows")) {
        // A backup taken while the tables held the files' rows; the shipped rows loaded again since.
        QCOMPARE(load(kMen, kWomen).exitCode, 0);
        backup = ds.backUp();
        QCOMPARE(loadFiles({QStringLiteral(FM_DATA_DIR "/weight-limits-men.csv"),
                            QStringLiteral(FM_DATA_DIR "/weight-limits-women.csv")})
                     .exitCode,
                 0);
    } else if (replacement == QLatin1String("as found")) {
        backup = ds.backUp();
    }
    QVERIFY2(replacement == QLatin1String("none") || !backup.isEmpty(), qPrintable(ds.error()));
    const QStringList before = dump();
    write("men.csv", kMen);
    write("women.csv", kWomen);

    OtherSession reader;
    QVERIFY2(reader.holdRows(), qPrintable(reader.error()));
    QProcess p;
    start(p, {QStringLiteral("men.csv"), QStringLiteral("women.csv")}, lockWait(ds, 5000));
    QVERIFY(TestDataSource::replaceWhenACommitWaits(backup));
    QVERIFY(reader.release());
    const Run run = finish(p);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    const QString &text = exitCode == 0 ? run.out : run.err;
    QCOMPARE(exitCode == 0 ? run.err : run.out, QString());
    QVERIFY2(text.startsWith(QLatin1String("the database file ")), qPrintable(text));
    QVERIFY2(text.section(QLatin1Char('\n'), 0, 0)
                 .contains(replacement == QLatin1String("none") ? QLatin1String(" was removed")
                                                                : QLatin1String(" was replaced")),
             qPrintable(text));
    QVERIFY2(text.contains(said), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("that the COMMIT")) && !text.contains(QLatin1String("Loaded")),
             qPrintable(text));
    if (replacement == QLatin1String("none")) {
        QVERIFY(!QFile::exists(ds.databasePath()));
        return;
    }
    QVERIFY2(ds.reconnect(), qPrintable(ds.error()));
    if (exitCode == 0)
        QVERIFY2(text.endsWith(QLatin1String(":\n"
                                             "  dx1234_m: 51 rows, from men.csv\n"
                                             "  dx1234_w: 47 rows, from women.csv\n")),
                 qPrintable(text));
    else
        QCOMPARE(dump(), before);
}

void TestLoadWeightLimits::databaseFileGoneWhileTheLoadWaits_data()
{
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("said");
    QTest::addRow("the file removed") << false
                                      << "\nNothing was loaded into the file that the data source vemka names: "
                                         "no file is there now.\n";
    QTest::addRow("a backup restored over it")
        << true
        << "\nNothing was loaded into the file that the data source vemka names now; a look at it shows that "
           "dx1234_m and dx1234_w there hold the rows they held before the load, not those of men.csv and "
           "women.csv; to have the files' rows, run the same command again.\n";
}

// The database file is removed, or a backup moved over it, while the loader's first write waits for
// another program's write lock: the write fails, and the loader says what became of the file and that
// nothing was loaded into the file the data source names, not that tables there are as they were.
void TestLoadWeightLimits::databaseFileGoneWhileTheLoadWaits()
{
    QFETCH(bool, restored);
    QFETCH(QString, said);
    if (TestDataSource::source() != TestDataSource::Source::SQLite)
        QSKIP("a server's database has no file of the program's");
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList before = dump();
    const QString backup = restored ? ds.backUp() : QString();
    QVERIFY2(!restored || !backup.isEmpty(), qPrintable(ds.error()));
    write("men.csv", kMen);
    write("women.csv", kWomen);
    OtherSession writer;
    QVERIFY2(writer.holdWriteLock(), qPrintable(writer.error()));
    ReadWatch watch(ds.databasePath());
    QProcess p;
    start(p, {QStringLiteral("men.csv"), QStringLiteral("women.csv")}, lockWait(ds, 5000));
    // The loader has connected and read the tables as it found them; its first write tries again and again.
    QVERIFY2(watch.waitForReadsSpanning(500, 10000), qPrintable(watch.error()));
    if (restored)
        QVERIFY2(ds.replaceDatabaseWith(backup), qPrintable(ds.error()));
    else
        QVERIFY(QFile::remove(ds.databasePath()));
    QVERIFY(writer.release());
    const Run run = finish(p);
    QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.section(QLatin1Char('\n'), 0, 0)
                 .contains(restored ? QLatin1String(" was replaced") : QLatin1String(" was removed")),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("as they were")) && !run.err.contains(QLatin1String("Rolled back")),
             qPrintable(run.err));
    QVERIFY2(run.err.endsWith(said), qPrintable(run.err));
    if (restored)
        QCOMPARE(dump(), before);
    else
        QVERIFY(!QFile::exists(ds.databasePath()));
}

void TestLoadWeightLimits::connectionLostDuringTheLoad_data()
{
    QTest::addColumn<QByteArray>("lost");
    QTest::addRow("an INSERT") << QByteArray("INSERT INTO dx1234_w");
    // The driver's own steps around each statement of a transaction.
    QTest::addRow("the driver's SAVEPOINT") << QByteArray("SAVEPOINT");
    QTest::addRow("the driver's RELEASE of its SAVEPOINT") << QByteArray("RELEASE");
}

// The connection goes in the middle of the load: the loader says so, with the loss as its cause (not a
// step of the driver's own, not a sound row refused), and nothing was loaded.
void TestLoadWeightLimits::connectionLostDuringTheLoad()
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

void TestLoadWeightLimits::openScoreWindowUsesNewRowsAtNextFocusOut()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    score_test::saveRow(1);
    rt::MessageBoxRecorder boxes;
    const auto w = score_test::openWindow(1);
    QVERIFY(w);
    score_test::typeAndLeave(w.get(), "em_s1", QStringLiteral("170"));
    score_test::typeAndLeave(w.get(), "em_s2", QStringLiteral("60"));
    QCOMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("15.0")); // the shipped rows of 170 cm

    const Run run = load(table(Sex::Male, {{170, "170,61,62,63,64\n"}}),
                         table(Sex::Female, {{170, "170,56,58,59,62\n"}}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("15.0"));
    score_test::typeAndLeave(w.get(), "em_s1", QStringLiteral("170"));
    QCOMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("7.0")); // 60 kg now below z1
    QTest::mouseClick(score_test::child<QRadioButton>(w.get(), "rb_sex_woman"), Qt::LeftButton, {}, QPoint(6, 6));
    QTRY_COMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("9.0")); // the women's new row
    QCOMPARE(boxes.count(), 0);
}

QTEST_MAIN(TestLoadWeightLimits)
#include "tst_load_weight_limits.moc"
