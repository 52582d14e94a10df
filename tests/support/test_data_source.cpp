/*
 * Builds the database each test runs against, either an SQLite file or a PostgreSQL server shared
 * by the whole process. It fills and queries that database and provokes faults: locks, read-only
 * tables, cut sessions, a stopped or frozen server, and a moved or swapped file. ProcessSource is
 * made once, on first use; it writes a driver list with logging off and an odbc.ini for the
 * program, and points the ODBC environment variables at them. Each TestDataSource keeps a named Qt
 * SQL connection, recreates the database when made, and disconnects the program's sqlca around its
 * life. OtherSession and HeldElsewhere hold a second session, the latter on its own thread, while
 * the program runs.
 */
#include "test_data_source.h"

#include "common/data_source.h"
#include "postgres_server.h"
#include "runtime/transaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <cstdio>
#include <future>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("pelvok3864"); // fixed in the application object
const QString kRole = QStringLiteral("fitmarkel");
// The README's bounds for a server that stops answering (libpq's options, through psqlODBC's pqopt):
// connecting gives up after 5 s, data unacknowledged for 3 s ends the connection, and a connection
// waiting for an answer probes the server after 2 s of silence, every second.
const QString kNetworkLimits = QStringLiteral(
    "connect_timeout=5 keepalives=1 keepalives_idle=2 keepalives_interval=1 tcp_user_timeout=3000");

// Skips the header, then inserts each line of at least five comma-separated fields: the first as
// an integer, the next four as doubles; shorter lines such as a blank last one are skipped, fields
// past the fifth are ignored, and text that does not parse becomes 0. The first failing insert
// stops the load with its error.
bool loadCsv(QSqlDatabase &db, const QString &file, const QString &table, QString &error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read ") + file;
        return false;
    }
    QTextStream in(&f);
    in.readLine(); // header
    while (!in.atEnd()) {
        const QStringList cols = in.readLine().split(QLatin1Char(','));
        if (cols.size() < 5)
            continue;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO %1 (s, z1, z2, z3, z4) VALUES (?, ?, ?, ?, ?)").arg(table));
        q.addBindValue(cols[0].toInt());
        for (int i = 1; i <= 4; ++i)
            q.addBindValue(cols[i].toDouble());
        if (!q.exec()) {
            error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Debian registers psqlODBC with CommLog=1, and when a process's last connection closes the driver
// falls back to that entry whatever the data source says: it writes /tmp/psqlodbc_*.log. The process
// reads a copy of the system's driver list with the log off, as the README tells a PC to set it.
bool useDriversWithoutLog(const QTemporaryDir &dir, QString &error)
{
    // An unset ODBCSYSINI means the system list in /etc.
    const QByteArray system = qgetenv("ODBCSYSINI");
    QFile drivers(QString::fromLocal8Bit(system.isEmpty() ? QByteArray("/etc") : system)
                  + QStringLiteral("/odbcinst.ini"));
    if (!drivers.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read ") + drivers.fileName();
        return false;
    }
    // Every CommLog line, in any case and with leading spaces, is replaced whole; the other lines
    // are copied unchanged.
    static const QRegularExpression commLog(QStringLiteral("^\\s*CommLog\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList lines = QString::fromUtf8(drivers.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (commLog.match(line).hasMatch())
            line = QStringLiteral("CommLog=0");
    QFile copy(dir.filePath(QStringLiteral("odbcinst.ini")));
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Text) || copy.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0) {
        error = QStringLiteral("cannot write odbcinst.ini");
        return false;
    }
    // Set only after the copy is written, so that connections made later in this process read the
    // copy.
    qputenv("ODBCSYSINI", dir.path().toLocal8Bit());
    return true;
}

// What the process shares: its folder with the odbc.ini that ODBCINI names, and for PostgreSQL the
// server. Made at the first fixture, gone at exit (the server stopped by its process id).
struct ProcessSource {
    KeptFolder dir;
    std::unique_ptr<PostgresServer> server;
    QString error;

    // Each step stops at the first failure and leaves error set; every TestDataSource then takes
    // that error and does nothing else.
    ProcessSource()
    {
        if (!dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return;
        }
        if (!useDriversWithoutLog(dir, error))
            return;
        QString definition;
        // A role's settings apply to sessions begun after the ALTER, so the program's sessions get
        // the one-second lock timeout.
        if (TestDataSource::source() == TestDataSource::Source::PostgreSQL) {
            server = std::make_unique<PostgresServer>();
            // The department's set-up as the README gives it; a lock is waited for as long as the
            // SQLite source's Timeout, so the tests of both wait alike.
            if (!server->start(kPassword)
                || !server->psql(QStringLiteral("postgres"), QStringLiteral("postgres"),
                                 {QStringLiteral("-f"), QStringLiteral(FM_DATA_DIR "/postgresql-setup.sql")})
                || !server->psql(
                    QStringLiteral("postgres"), QStringLiteral("postgres"),
                    {QStringLiteral("-c"), QStringLiteral("ALTER ROLE fitmarkel SET lock_timeout = '1s'")})) {
                error = server->error();
                return;
            }
            // The program's data source carries the network limits through pqopt, which the
            // fixture's own connect string leaves out.
            definition = QStringLiteral(
                             "Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=vemka\nUsername=%2\n"
                             "CommLog=0\npqopt=%3\n")
                             .arg(server->port())
                             .arg(kRole, kNetworkLimits);
        } else {
            definition = QStringLiteral("Driver=SQLite3\nDatabase=%1\nTimeout=1000\nNoCreat=1\n")
                             .arg(dir.filePath(QStringLiteral("vemka.db")));
        }
        QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Text)) {
            error = QStringLiteral("cannot write odbc.ini");
            return;
        }
        QTextStream(&ini) << "[vemka]\n" << definition;
        // Set last, so that after any earlier failure ODBCINI is left as it was.
        qputenv("ODBCINI", ini.fileName().toLocal8Bit());
    }
};

// A function-local static: made by the first caller, once per process, and destroyed at exit.
ProcessSource &processSource()
{
    static ProcessSource source;
    return source;
}

// The database and SQLite's journal, WAL and shared-memory files beside it; missing files are
// passed over.
void removeFiles(const QString &db)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(db + QLatin1String(suffix));
}

bool isPostgres() { return TestDataSource::source() == TestDataSource::Source::PostgreSQL; }

} // namespace

TestDataSource::Source TestDataSource::source()
{
    // Any other value, unset included, means SQLite.
    return qgetenv("FM_TEST_SOURCE") == "postgresql" ? Source::PostgreSQL : Source::SQLite;
}

QString TestDataSource::connectString()
{
    // The port is 0 when the folder or the driver list failed before the server was made.
    if (isPostgres())
        // Without the network limits: the fixture's own sessions outlast an outage made for the program.
        return QStringLiteral(
                   "DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;Database=vemka;UID=%2;PWD=%3;CommLog=0")
            .arg(processSource().server ? processSource().server->port() : 0)
            .arg(kRole, kPassword);
    return QStringLiteral("DRIVER=SQLite3;Database=%1;Timeout=1000")
        .arg(processSource().dir.filePath(QStringLiteral("vemka.db")));
}

// A unique connection name per fixture keeps Qt's connection registry from clashing between
// fixtures.
TestDataSource::TestDataSource(Content content)
    : connection_(QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!processSource().error.isEmpty()) {
        error_ = processSource().error;
        return;
    }
    // The program's session goes first, so none of it holds the database that prepare drops or
    // deletes; prepare's outcome is kept only in error_.
    disconnectSqlca();
    prepare(content);
}

bool TestDataSource::prepare(Content content)
{
    // DROP DATABASE with FORCE ends any session still on the database; unless NoDatabase is asked
    // for, an empty database is made again.
    if (isPostgres()) {
        QStringList commands{QStringLiteral("-c"), QStringLiteral("DROP DATABASE IF EXISTS vemka WITH (FORCE)")};
        if (content != NoDatabase)
            commands << QStringLiteral("-c")
                     << QStringLiteral("CREATE DATABASE vemka OWNER fitmarkel ENCODING 'UTF8' TEMPLATE template0");
        if (!processSource().server->psql(QStringLiteral("postgres"), QStringLiteral("postgres"), commands)) {
            error_ = processSource().server->error();
            return false;
        }
    } else {
        removeFiles(databasePath());
    }
    if (content == NoDatabase)
        return true;

    // For SQLite the files were deleted, so opening this connection makes a new, empty file.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connection_);
    db.setDatabaseName(connectString());
    if (!db.open()) {
        error_ = db.lastError().text();
        return false;
    }
    if (content == Empty)
        return true;
    QFile schema(QStringLiteral(FM_DATA_DIR "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error_ = QStringLiteral("cannot read schema.sql");
        return false;
    }
    // Whole-line comments are dropped before the text is split at semicolons, so a semicolon
    // inside a comment line does not end a statement.
    QStringList lines;
    for (const QString &line : QString::fromUtf8(schema.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    for (const QString &stmt : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        if (stmt.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(stmt)) {
            error_ = q.lastError().text();
            return false;
        }
    }
    // Other contents stop after the schema; only SchemaAndWeights also loads both tables of weight
    // limits.
    if (content == SchemaAndWeights)
        return loadCsv(db, QStringLiteral(FM_DATA_DIR "/weight-limits-men.csv"), QStringLiteral("dx1234_m"), error_)
            && loadCsv(db, QStringLiteral(FM_DATA_DIR "/weight-limits-women.csv"), QStringLiteral("dx1234_w"), error_);
    return true;
}

TestDataSource::~TestDataSource()
{
    disconnectSqlca();
    // The handle from database() is a temporary that is gone before removeDatabase runs.
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
    // The PostgreSQL database stays until the next prepare drops it.
    if (!isPostgres())
        removeFiles(databasePath());
}

QString TestDataSource::folder() const { return processSource().dir.path(); }
QString TestDataSource::databasePath() const { return processSource().dir.filePath(QStringLiteral("vemka.db")); }
QString TestDataSource::iniPath() const { return processSource().dir.filePath(QStringLiteral("odbc.ini")); }

// Binds the ? placeholders in order; with NoDatabase, or after removeDatabaseFile, there is no
// connection and it fails with "no database".
bool TestDataSource::exec(const QString &sql, const QVariantList &params)
{
    if (!QSqlDatabase::contains(connection_)) {
        error_ = QStringLiteral("no database");
        return false;
    }
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

// The first column of the first row; no connection, a failure or no rows all give an invalid
// QVariant, which count turns into 0.
QVariant TestDataSource::scalar(const QString &sql, const QVariantList &params)
{
    if (!QSqlDatabase::contains(connection_))
        return QVariant();
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

int TestDataSource::count(const QString &table)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

bool TestDataSource::anotherSessionHoldsTransaction()
{
    // Counts sessions on this database that are idle inside a transaction, leaving out this
    // fixture's own.
    if (isPostgres())
        return scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                     "AND state LIKE 'idle in transaction%' AND pid <> pg_backend_pid()"))
                   .toInt()
            > 0;
    // Any lock another session holds keeps an exclusive writer out; this one does not wait for it.
    const QString name = connection_ + QStringLiteral("-probe");
    bool held = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        // A Timeout of 1 ms makes the probe give up almost at once instead of waiting for the
        // lock.
        probe.setDatabaseName(QStringLiteral("DRIVER=SQLite3;Database=%1;Timeout=1").arg(databasePath()));
        if (probe.open()) {
            QSqlQuery q(probe);
            // A failed BEGIN EXCLUSIVE means another session holds a lock; a successful one is
            // rolled back at once. A probe that cannot open reports false.
            held = !q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            if (!held)
                q.exec(QStringLiteral("ROLLBACK"));
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

bool TestDataSource::refuseWrites()
{
    if (isPostgres())
        return exec(QStringLiteral("ALTER DATABASE vemka SET default_transaction_read_only = on"));
    // Triggers abort every insert and update on xmsz with an error.
    return exec(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON xmsz BEGIN SELECT RAISE(ABORT, 'xmsz is "
                               "read-only'); END"))
        && exec(QStringLiteral(
            "CREATE TRIGGER refuse_update BEFORE UPDATE ON xmsz BEGIN SELECT RAISE(ABORT, 'xmsz is read-only'); END"));
}

bool TestDataSource::cutConnectionAtCommit(int times)
{
    if (!isPostgres()) {
        error_ = QStringLiteral("an embedded database has no session to end");
        return false;
    }
    // A deferred trigger runs as the COMMIT begins; a sequence counts outside the transactions it ends.
    return exec(QStringLiteral("CREATE SEQUENCE commit_cuts"))
        && exec(QStringLiteral("CREATE FUNCTION cut_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "IF nextval('commit_cuts') <= %1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
                               "PERFORM pg_sleep(10); END IF; RETURN NULL; END $$")
                    .arg(times))
        && exec(QStringLiteral("CREATE CONSTRAINT TRIGGER cut_at_commit AFTER INSERT OR UPDATE ON xmsz "
                               "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION cut_at_commit()"));
}

bool TestDataSource::stopServer()
{
    if (!isPostgres()) {
        error_ = QStringLiteral("an embedded database has no server");
        return false;
    }
    return processSource().server->stop();
}

bool TestDataSource::startServer()
{
    // reconnect below opens the fixture's session again.
    if (!isPostgres() || !processSource().server->startAgain()) {
        error_ = isPostgres() ? processSource().server->error() : QStringLiteral("an embedded database has no server");
        return false;
    }
    // The fixture's own session went with the server.
    return reconnect();
}

bool TestDataSource::freezeServer(bool frozen)
{
    if (!isPostgres() || !processSource().server->freeze(frozen)) {
        error_ = isPostgres() ? processSource().server->error() : QStringLiteral("an embedded database has no server");
        return false;
    }
    return true;
}

bool TestDataSource::psql(const QStringList &arguments, const QString &folder)
{
    // Runs as the program's role on vemka; folder is passed on to the server helper.
    if (!isPostgres() || !processSource().server->psql(kRole, QStringLiteral("vemka"), arguments, folder)) {
        error_ = isPostgres() ? processSource().server->error() : QStringLiteral("psql needs a PostgreSQL server");
        return false;
    }
    return true;
}

// Starts sqlca afresh: an open connection is dropped, common::useProgramDataSource is applied, and
// the SQLCode of connect is returned for the test to check.
long TestDataSource::connectSqlca()
{
    rt::Transaction &sqlca = rt::sqlca();
    if (sqlca.isConnected())
        sqlca.disconnect();
    common::useProgramDataSource(sqlca);
    sqlca.connect();
    return sqlca.SQLCode;
}

void TestDataSource::disconnectSqlca()
{
    if (rt::sqlca().isConnected())
        rt::sqlca().disconnect();
}

// The connection goes first, so later exec and scalar calls report no database.
void TestDataSource::removeDatabaseFile()
{
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
    removeFiles(databasePath());
}

// Closes and opens the same named connection with the connect string it already holds.
bool TestDataSource::reconnect()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
    if (!db.open()) {
        error_ = db.lastError().text();
        return false;
    }
    return true;
}

bool TestDataSource::moveDatabaseTo(const QString &folder)
{
    if (isPostgres()) {
        error_ = QStringLiteral("a server's database has no file to move");
        return false;
    }
    QSqlDatabase::database(connection_, false).close();
    const QString target = QDir(folder).filePath(QStringLiteral("vemka.db"));
    // The file is copied into folder, the original removed and a symbolic link put in its place,
    // so the old path still opens but the data lives in folder; the connection is closed first so
    // that no handle keeps the old file.
    if (!QFile::copy(databasePath(), target) || !QFile::remove(databasePath())
        || !QFile::link(target, databasePath())) {
        error_ = QStringLiteral("cannot move the database to ") + folder;
        return false;
    }
    return reconnect();
}

bool TestDataSource::replaceDatabaseWith(const QString &file)
{
    if (isPostgres()
        || std::rename(QFile::encodeName(file).constData(), QFile::encodeName(databasePath()).constData()) != 0) {
        error_ = QStringLiteral("cannot rename ") + file;
        return false;
    }
    return reconnect();
}

bool TestDataSource::awaitWaitingCommit()
{
    if (isPostgres())
        return false;
    // The reader is another process: SQLite grants a connection the read lock that another connection
    // of its own process holds already, without asking the file.
    const QString file = processSource().dir.filePath(QStringLiteral("vemka.db"));
    QElapsedTimer waited;
    waited.start();
    // Tries every few milliseconds for up to 10 s; a sqlite3 that runs past 5 s gives false.
    while (waited.elapsed() < 10000) {
        QProcess reader;
        reader.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-bail"), file, QStringLiteral("SELECT COUNT(*) FROM sqlite_master;")});
        if (!reader.waitForFinished(5000))
            return false;
        // A reader in another process fails with "locked" only while a connection holds the lock
        // that keeps readers out, which a commit in progress takes; -bail ends the reader at that
        // first error.
        if (reader.exitCode() != 0 && reader.readAllStandardError().contains("locked"))
            return true;
        QThread::msleep(5);
    }
    return false;
}

QString TestDataSource::backUp(const QString &change)
{
    const QString backup = databasePath() + QStringLiteral(".backup");
    // QFile::copy does not overwrite, so an earlier backup is removed first.
    QFile::remove(backup);
    if (isPostgres() || !QFile::copy(databasePath(), backup)) {
        error_ = QStringLiteral("cannot copy the database");
        return QString();
    }
    if (change.isEmpty())
        return backup;
    const QString name = connection_ + QStringLiteral("-backup");
    bool changed = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        // change is run on the copy through a separate connection; on failure the result is empty
        // and error_ holds the reason.
        db.setDatabaseName(QStringLiteral("DRIVER=SQLite3;Database=") + backup);
        QSqlQuery q(db);
        changed = db.open() && q.exec(change);
        error_ = changed ? QString() : q.lastError().text();
        // The query and the handle are released inside the block, before removeDatabase.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return changed ? backup : QString();
}

bool TestDataSource::putInPlace(const QString &backup)
{
    const QByteArray file = QFile::encodeName(processSource().dir.filePath(QStringLiteral("vemka.db")));
    // An empty backup means the database file is deleted; otherwise the backup is renamed over it.
    // error_ is not set here.
    return backup.isEmpty() ? ::unlink(file.constData()) == 0
                            : std::rename(QFile::encodeName(backup).constData(), file.constData()) == 0;
}

bool TestDataSource::replaceWhenACommitWaits(const QString &backup)
{
    return awaitWaitingCommit() && putInPlace(backup);
}

bool TestDataSource::awaitWaitingWrite()
{
    if (isPostgres())
        return false;
    // Reads of the file by any process (inotify), each read at once so that the next makes an event of
    // its own: the first one seen starts the half second.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const auto closeWatch = qScopeGuard([watch] {
        if (watch >= 0)
            ::close(watch);
    });
    const QByteArray file = QFile::encodeName(processSource().dir.filePath(QStringLiteral("vemka.db")));
    if (watch < 0 || ::inotify_add_watch(watch, file.constData(), IN_ACCESS) < 0)
        return false;
    QElapsedTimer waited, sinceFirst;
    waited.start();
    // left is what remains of 10 s; poll returning anything other than 1, a timeout included,
    // gives false.
    for (qint64 left = 10000; left > 0; left = 10000 - waited.elapsed()) {
        pollfd watched{watch, POLLIN, 0};
        if (::poll(&watched, 1, int(left)) != 1)
            return false;
        char events[4096];
        // Drains every queued event, so the next poll waits for a new read. E.g. a first read seen
        // at 1.0 s starts sinceFirst, and any read seen at 1.5 s or later gives true.
        while (::read(watch, events, sizeof events) > 0) {}
        if (!sinceFirst.isValid())
            sinceFirst.start();
        else if (sinceFirst.elapsed() >= 500)
            return true;
    }
    return false;
}

bool TestDataSource::replaceWhenAWriteWaits(const QString &backup) { return awaitWaitingWrite() && putInPlace(backup); }

// ---- another session

OtherSession::OtherSession() : name_(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // A connection of its own with the fixture's connect string, so its locks and transactions
    // belong to another session; if it fails to open, error_ is set and isOpen is false.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
    db.setDatabaseName(TestDataSource::connectString());
    if (!db.open())
        error_ = db.lastError().text();
}

OtherSession::~OtherSession()
{
    // Whatever the session still holds is released before its connection is closed and
    // unregistered.
    if (isOpen())
        release();
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool OtherSession::isOpen() const { return QSqlDatabase::database(name_, false).isOpen(); }

bool OtherSession::exec(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (!q.exec(sql)) {
        error_ = q.lastError().text();
        return false;
    }
    // A SELECT's rows are all stepped through, so the whole result has been read when exec
    // returns.
    while (q.isSelect() && q.next()) {}
    return true;
}

bool OtherSession::begin()
{
    // SQLite: the write lock at once, so that a writer of the program waits from its first statement.
    return isPostgres() ? QSqlDatabase::database(name_, false).transaction() : exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool OtherSession::commit()
{
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    // For SQLite, exec has set error_ already.
    if (isPostgres() ? db.commit() : exec(QStringLiteral("COMMIT")))
        return true;
    if (isPostgres())
        error_ = db.lastError().text();
    return false;
}

bool OtherSession::holdWriteLock()
{
    // SHARE ROW EXCLUSIVE conflicts with the lock that inserts, updates and deletes take, so the
    // program's writes to xmsz wait while reads go on.
    return begin() && (!isPostgres() || exec(QStringLiteral("LOCK TABLE xmsz IN SHARE ROW EXCLUSIVE MODE")));
}

bool OtherSession::lockOutReaders()
{
    if (!isPostgres())
        return exec(QStringLiteral("BEGIN EXCLUSIVE"));
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    // ACCESS EXCLUSIVE holds off even plain SELECTs on the three tables until release.
    return db.transaction() && exec(QStringLiteral("LOCK TABLE xmsz, dx1234_m, dx1234_w IN ACCESS EXCLUSIVE MODE"));
}

bool OtherSession::holdRows()
{
    if (!isPostgres())
        return exec(QStringLiteral("BEGIN")) && exec(QStringLiteral("SELECT COUNT(*) FROM xmsz"));
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    // FOR UPDATE locks every row of xmsz, so the program's updates or deletes of those rows wait.
    return db.transaction() && exec(QStringLiteral("SELECT nj FROM xmsz FOR UPDATE"));
}

bool OtherSession::refuseCommits()
{
    if (!isPostgres())
        return holdRows();
    // Made outside a transaction, the deferred trigger makes the commit of any session that
    // inserted or updated xmsz raise an error, until release drops it; refusing_ records that
    // there is a trigger to drop.
    refusing_ = exec(QStringLiteral("CREATE OR REPLACE FUNCTION refuse_commit() RETURNS trigger LANGUAGE plpgsql "
                                    "AS $$ BEGIN RAISE EXCEPTION 'xmsz refuses the commit'; END $$"))
        && exec(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_commit AFTER INSERT OR UPDATE ON xmsz "
                               "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_commit()"));
    return refusing_;
}

// For SQLite, ROLLBACK ends a transaction whichever form of BEGIN opened it.
bool OtherSession::release()
{
    if (!isPostgres())
        return exec(QStringLiteral("ROLLBACK"));
    if (refusing_) {
        refusing_ = false;
        return exec(QStringLiteral("DROP TRIGGER refuse_commit ON xmsz"));
    }
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    return db.rollback();
}

// take runs on a thread of its own, and its outcome comes back through the promise. The thread
// then keeps the lock for ms milliseconds, runs beforeRelease, and ends the session with end, such
// as release or commit. The callbacks are copied into the thread.
HeldElsewhere::HeldElsewhere(std::function<bool(OtherSession &)> take, int ms, std::function<void()> beforeRelease,
                             bool (OtherSession::*end)())
{
    std::promise<QString> taken;
    std::future<QString> refused = taken.get_future();
    thread_ = std::thread([take, ms, beforeRelease, end, taken = std::move(taken)]() mutable {
        OtherSession session;
        const bool holding = take(session);
        taken.set_value(holding ? QString() : QStringLiteral("the other session took no lock: ") + session.error());
        if (!holding)
            return;
        QThread::msleep(ms);
        if (beforeRelease)
            beforeRelease();
        (session.*end)();
    });
    // get blocks until take has finished, so the constructor returns only once the lock is held or
    // refused; an empty error_ means it is held.
    error_ = refused.get();
}
