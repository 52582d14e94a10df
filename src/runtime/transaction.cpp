#include "runtime/transaction.h"

#include "runtime/lock_wait.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

namespace rt {

namespace {

// The driver's diagnostic text, once; Qt's own words ("QODBC: Unable to …") only where the driver
// said nothing. psqlODBC puts after the server's message, each after ";\n", what it was doing when the
// message came ("Error while preparing parameters") or the message again; and libpq echoes the
// statement where the server points into it ("LINE 1: UPDATE …" over a caret line). The server's
// message is kept whole without them, a ";\n" of its own included.
QString errorText(const QSqlError &e)
{
    QString db = e.databaseText().trimmed();
    if (db.isEmpty())
        return e.driverText().trimmed();
    static const QStringList ownSteps = {
        QStringLiteral("The connection has been lost"),
        QStringLiteral("internal SAVEPOINT failed"),
        QStringLiteral("SQLExecute unable due to the connection lost"),
        QStringLiteral("Could not send Query to backend"),
    };
    QStringList parts = db.split(QLatin1String(";\n"));
    while (parts.size() > 1) {
        const QString last = parts.last().trimmed();
        const bool said = parts.first(parts.size() - 1).contains(last);
        if (!said && !ownSteps.contains(last) && !last.startsWith(QLatin1String("Error while ")))
            break;
        parts.removeLast();
    }
    db = parts.join(QLatin1String(";\n"));
    static const QRegularExpression echo(QStringLiteral("^LINE \\d+: .*\\n[ \\t]*\\^[ \\t]*(\\n|$)"),
                                         QRegularExpression::MultilineOption);
    return db.remove(echo).trimmed();
}

// A failure found with its connection gone has the loss for its cause. psqlODBC may say only the step
// of its own that it was at ("internal SAVEPOINT failed"): such words give way to the loss.
QString lossText(const QString &text)
{
    if (text.contains(QLatin1String("connection"), Qt::CaseInsensitive))
        return text;
    return QStringLiteral("the connection was closed before the server's answer came");
}

// A statement that only reads; anything else may write and so belongs to the transaction.
bool isRead(const QString &sql)
{
    const QString statement = sql.trimmed();
    for (const QLatin1String keyword : {QLatin1String("SELECT"), QLatin1String("WITH")}) {
        if (statement.startsWith(keyword, Qt::CaseInsensitive)
            && (statement.size() == keyword.size() || !statement.at(keyword.size()).isLetterOrNumber()))
            return true;
    }
    return false;
}

// The connection's ODBC handle, or null for another driver.
SQLHDBC odbcHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return nullptr;
    return *static_cast<const SQLHANDLE *>(handle.constData());
}

// SQLite's primary result codes: the native error codes of the SQLite ODBC driver.
enum SqliteCode {
    kSqliteReadOnly = 8, // also a database file moved or replaced under the connection
    kSqliteIoError = 10,
    kSqliteCorrupt = 11,
    kSqliteFull = 13,
    kSqliteCantOpen = 14, // the file, or its journal
    kSqliteConstraint = 19,
    kSqliteMismatch = 20,
    kSqliteNotADatabase = 26,
};

// Whether a failure is the database refusing the values a statement wrote: SQLSTATE class 22 (a
// value of the wrong kind or range) or 23 (a constraint); the SQLite driver says so by SQLite's code.
bool refusesValues(const QSqlError &error, const QSqlQuery &query)
{
    const int code = error.nativeErrorCode().toInt();
    if (code == kSqliteConstraint || code == kSqliteMismatch)
        return true;
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return false;
    SQLHANDLE statement = *static_cast<const SQLHANDLE *>(handle.constData());
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!statement || !SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, nullptr, 0, &length)))
        return false;
    return state[0] == '2' && (state[1] == '2' || state[1] == '3');
}

} // namespace

Transaction::Transaction(QString connectionName) : connectionName_(std::move(connectionName)) {}

Transaction::~Transaction()
{
    if (connected_)
        disconnect();
}

QString Transaction::connectStringOf(const QString &dbparm)
{
    // ConnectString = '…', the key in any case, blanks allowed around "=".
    const QLatin1String key("ConnectString");
    for (qsizetype at = dbparm.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
         at = dbparm.indexOf(key, at + 1, Qt::CaseInsensitive)) {
        qsizetype i = at + key.size();
        auto skipBlanks = [&] {
            while (i < dbparm.size() && dbparm.at(i).isSpace())
                ++i;
        };
        skipBlanks();
        if (i >= dbparm.size() || dbparm.at(i) != u'=')
            continue;
        ++i;
        skipBlanks();
        if (i >= dbparm.size() || dbparm.at(i) != u'\'')
            continue;
        const qsizetype end = dbparm.indexOf(u'\'', i + 1);
        if (end >= 0)
            return dbparm.mid(i + 1, end - i - 1);
    }
    return QString();
}

QSqlDatabase Transaction::database() const { return QSqlDatabase::database(connectionName_, false); }

bool Transaction::isConnected() const { return connected_; }

void Transaction::setError(const QString &text, long code)
{
    SQLCode = code;
    SQLErrText = text;
}

void Transaction::setErrorOf(const QSqlError &error)
{
    setError(errorText(error));
    SQLDBCode = error.nativeErrorCode().toLong();
}

void Transaction::setSuccess()
{
    SQLCode = 0;
    SQLDBCode = 0;
    SQLErrText.clear();
}

int Transaction::connect()
{
    if (connected_) {
        setError(QStringLiteral("Transaction already connected"));
        return -1;
    }
    if (DBMS.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) != 0) {
        setError(QStringLiteral("Unsupported DBMS: %1").arg(DBMS));
        return -1;
    }
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName_);
    if (!db.isValid()) {
        setError(QStringLiteral("The ODBC driver of Qt SQL is not available"));
        QSqlDatabase::removeDatabase(connectionName_);
        return -1;
    }

    // Qt's ODBC driver puts "DSN=" before the database name unless that holds "DRIVER=" or "SERVER=",
    // and appends ";UID=" and ";PWD=" itself. So the data source's name goes over first and without
    // its key, the other attributes after it, the user and the password apart, and ODBC receives the
    // connect string as written, the data source's name first.
    const QString cs = connectStringOf(DBParm);
    QString dsn, uid, pwd;
    QStringList rest;
    for (const QString &pair : cs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString key = pair.left(eq).trimmed().toUpper();
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        if (key == QLatin1String("DSN") && dsn.isEmpty())
            dsn = value;
        else if (key == QLatin1String("UID") && uid.isEmpty())
            uid = value;
        else if (key == QLatin1String("PWD") && pwd.isEmpty())
            pwd = value;
        else
            rest << pair;
    }
    source_ = (dsn.isEmpty() ? rest : QStringList{QStringLiteral("DSN=") + dsn} + rest).join(QLatin1Char(';'));
    // The SQLite driver waits for a lock as long as its Timeout at every statement and already at
    // connecting (it reads the schema): with the one wait, its own is cut to 1 ms and this object waits.
    ownWait_ = waitOnce_ && reachesSqlite(cs);
    if (ownWait_) {
        rest.removeIf([](const QString &pair) {
            return pair.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("Timeout"), Qt::CaseInsensitive)
                == 0;
        });
        rest << QStringLiteral("Timeout=1");
    }
    QString name = rest.join(QLatin1Char(';'));
    if (!dsn.isEmpty()) {
        name = name.isEmpty() ? dsn : dsn + QLatin1Char(';') + name;
        if (name.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
            || name.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
            name.prepend(QLatin1String("DSN=")); // passed on as it is
    }
    db.setDatabaseName(name);
    db.setUserName(uid.isEmpty() ? LogId : uid);
    db.setPassword(pwd.isEmpty() ? LogPass : pwd);
    if (!db.open()) {
        setErrorOf(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        return -1;
    }
    connected_ = true;
    reconnectDue_ = false;
    pending_ = false;
    unfit_ = false;
    opened();
    setSuccess();
    return 0;
}

int Transaction::disconnect()
{
    if (!connected_) {
        setError(QStringLiteral("Transaction not connected"));
        return -1;
    }
    if (pending_ && !reconnectDue_)
        database().rollback();
    closeConnection();
    QSqlDatabase::removeDatabase(connectionName_);
    connected_ = false;
    reconnectDue_ = false;
    pending_ = false;
    setSuccess();
    return 0;
}

void Transaction::closeConnection()
{
    statements_.clear();
    pending_ = false;
    unfit_ = false;
    QSqlDatabase db = database();
    if (sqlite_ && db.isOpen() && !db.rollback()) {
        // The driver refuses to disconnect while it counts a transaction as open, and the connection
        // then stays, database file and all. Where SQLite ended the transaction by itself (a full disk,
        // an I/O error), the driver still counts it: a BEGIN gives it one to end.
        db.transaction();
        QSqlQuery(db).exec(QStringLiteral("BEGIN"));
        db.rollback();
    }
    db.close();
}

bool Transaction::reopen()
{
    closeConnection();
    QSqlDatabase db = database();
    reconnectDue_ = !db.open();
    if (reconnectDue_)
        setErrorOf(db.lastError());
    else
        opened();
    return !reconnectDue_;
}

bool Transaction::connectionDead() const
{
    SQLHDBC hdbc = odbcHandle(database());
    SQLUINTEGER dead = SQL_CD_FALSE;
    // A driver that cannot tell counts as connected.
    return hdbc && SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
        && dead == SQL_CD_TRUE;
}

void Transaction::opened()
{
    SQLHDBC hdbc = odbcHandle(database());
    char dbms[32] = {};
    sqlite_ = hdbc && SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, dbms, sizeof dbms, nullptr))
        && qstrcmp(dbms, "SQLite") == 0;
    lockWait_ = 0;
    file_ = DatabaseFile();
    if (!sqlite_)
        return; // a server waits for its locks itself, as long as its lock_timeout says
    // The SQLite ODBC driver gives SQLite a busy handler that waits up to the data source's Timeout,
    // then tries a busy statement again itself until the Timeout has passed since its own first try:
    // a statement blocked for good waited twice the Timeout. Without SQLite's wait (busy_timeout 0)
    // the driver's own wait is left, once. A COMMIT, though, the driver tries only ten times 10 ms
    // apart: commitWaiting() tries it again within the Timeout.
    QSqlQuery(database()).exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    lockWait_ = sqliteTimeoutOf(source_);

    // The file the connection is bound to, as SQLite opened it: read-only where it could not be written.
    char name[4096] = {};
    if (SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DATABASE_NAME, name, sizeof name, nullptr)))
        file_ = DatabaseFile(name);
}

void Transaction::setFileFailure(DatabaseFile::AtPath file)
{
    setError(file_.goneText(file));
    SQLDBCode = 0;
    failure_ = file == DatabaseFile::AtPath::Removed ? Failure::FileRemoved : Failure::FileReplaced;
}

bool Transaction::needsNewConnection(const QSqlError &error) const
{
    if (!sqlite_)
        return false; // a lost server is told by the driver itself
    // SQLite keeps a connection bound to the file and the state it had: after these only a new
    // connection finds the file as it is now. After a full disk or an I/O error SQLite also ends the
    // transaction by itself, which the driver does not notice.
    switch (error.nativeErrorCode().toInt()) {
    case kSqliteReadOnly:
    case kSqliteIoError:
    case kSqliteCorrupt:
    case kSqliteFull:
    case kSqliteCantOpen:
    case kSqliteNotADatabase:
        return true;
    default:
        // SQLite ended the transaction by itself and the driver still counts it as open.
        return error.databaseText().contains(QLatin1String("no transaction is active"));
    }
}

bool Transaction::commitWaiting(QSqlDatabase &db)
{
    // SQLite: a COMMIT waits for every other connection's read to end. Each try of the driver takes
    // about 0.1 s; another follows only while it can end within the data source's Timeout. With the
    // driver's wait cut, the COMMIT has what is left of its transaction's one wait.
    if (!sqlite_)
        return db.commit();
    QElapsedTimer own;
    own.start();
    return waitWithin([&] { return db.commit(); }, [&] { return db.lastError(); }, lockWait_,
                      ownWait_ ? waited() : own);
}

int Transaction::commit()
{
    madeAgain_ = false;
    failure_ = Failure::Refused;
    return endTransaction(true);
}

int Transaction::rollback() { return endTransaction(false); }

int Transaction::endTransaction(bool commit)
{
    if (!connected_) {
        setError(QStringLiteral("Transaction not connected"));
        return -1;
    }
    if (!pending_) {
        // Nothing was written since the last COMMIT or ROLLBACK: no transaction is open.
        setSuccess();
        return 0;
    }
    QSqlDatabase db = database();
    pending_ = false;
    // SQLite: a connection stays bound to the file it was made on. Where another file stands at the
    // path now (a backup moved over it) or none, the transaction's writes went into the old one, and a
    // COMMIT would store them where the data source no longer looks; the same where the file is
    // replaced while the COMMIT waits for another program's read. The next statement connects to the
    // file that is there now.
    const auto fileGone = [&](DatabaseFile::AtPath file) {
        setFileFailure(file);
        closeConnection();
        reconnectDue_ = true;
        return -1;
    };
    using AtPath = DatabaseFile::AtPath;
    AtPath file = commit ? file_.atPath() : AtPath::Same;
    if (file != AtPath::Same)
        return fileGone(file);
    const bool done = commit ? commitWaiting(db) : db.rollback();
    file = commit ? file_.atPath() : AtPath::Same;
    if (file != AtPath::Same)
        return fileGone(file);
    if (done) {
        setSuccess();
        return 0;
    }
    const QSqlError failure = db.lastError();
    if (commit && connectionDead()) {
        // Whether the server carried the COMMIT out, only the data tells, read on a new connection: the
        // next statement makes it, so that finding out tries to connect once.
        setErrorOf(failure);
        SQLErrText = lossText(SQLErrText);
        failure_ = Failure::ConnectionLost;
        closeConnection();
        reconnectDue_ = true;
        return -1;
    }
    // After a failed COMMIT nothing stays half-written: it is rolled back. Where the ROLLBACK fails
    // too, the database may already have ended the transaction by itself (SQLite does after a full
    // disk) or the connection is gone; a new connection is the one state known to be clean. So it is
    // after a failure that leaves the connection unfit.
    const bool clean = (commit && !needsNewConnection(failure) && db.rollback()) || reopen();
    if (commit || !clean) {
        setErrorOf(failure);
        madeAgain_ = false;
        return -1;
    }
    setSuccess();
    return 0;
}

QSqlQuery *Transaction::statement(const QString &sql)
{
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return &it.value();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // With the own wait, a prepare that reads the schema under another connection's exclusive lock waits.
    const auto prepare = [&] { return q.prepare(sql); };
    const auto why = [&] { return q.lastError(); };
    if (!(ownWait_ ? waitWithin(prepare, why, lockWait_, waited()) : prepare())) {
        setErrorOf(q.lastError());
        unfit_ = needsNewConnection(q.lastError());
        return nullptr;
    }
    return &statements_.insert(sql, std::move(q)).value();
}

bool Transaction::run(const QString &sql, const QVariantList &params, bool read, Rows &rows)
{
    rows.clear();
    const bool opensTransaction = !read && !AutoCommit && !pending_;
    // A server's lock_timeout holds per statement: within a OneWait, a read gets a transaction of its
    // own whose wait is cut to what is left, and ends with it.
    const bool readsInTransaction = read && !pending_ && oneWait_ && !sqlite_;
    QSqlQuery *q = statement(sql);
    if (!q)
        return false;
    if (opensTransaction || readsInTransaction) {
        QSqlDatabase db = database();
        if (!db.transaction()) {
            setErrorOf(db.lastError());
            return false;
        }
        pending_ = opensTransaction;
        if (oneWait_ && !sqlite_)
            cutServerLockWait(database(), waited());
    }
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, params[i]);
    const auto exec = [q] { return q->exec(); };
    const auto why = [q] { return q->lastError(); };
    bool ok = ownWait_ ? waitWithin(exec, why, lockWait_, waited()) : exec();
    if (ok && q->isSelect()) {
        const int columns = q->record().count();
        while (q->next()) {
            QVariantList row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row << q->value(c);
            rows << row;
        }
        ok = !q->lastError().isValid();
        SQLNRows = rows.size();
    } else if (ok) {
        SQLNRows = q->numRowsAffected();
    }
    if (!ok) {
        const QSqlError failure = q->lastError();
        setErrorOf(failure);
        failure_ = refusesValues(failure, *q) ? Failure::ValuesRefused : Failure::Refused;
        statements_.remove(sql); // prepared afresh next time
        if (needsNewConnection(failure)) {
            unfit_ = true; // execute() makes it again
        } else if (opensTransaction || readsInTransaction) {
            // Nothing else is in the transaction that this statement began: end it at once.
            pending_ = false;
            unfit_ = !database().rollback();
        }
        return false;
    }
    const bool query = q->isSelect();
    q->finish(); // the read ends here: no cursor, no lock stays behind
    if (readsInTransaction)
        database().rollback();
    setSuccess();
    if (query && rows.isEmpty())
        SQLCode = 100;
    return true;
}

Transaction::OneWait::OneWait(Transaction &transaction) : transaction_(transaction)
{
    since_.start();
    transaction_.oneWait_ = &since_;
}

Transaction::OneWait::~OneWait() { transaction_.oneWait_ = nullptr; }

Transaction::Rows Transaction::execute(const QString &sql, const QVariantList &params)
{
    SQLNRows = 0;
    madeAgain_ = false;
    failure_ = Failure::Refused;
    Rows rows;
    if (!connected_) {
        setError(QStringLiteral("Transaction not connected"));
        return rows;
    }
    if (!pending_ && !oneWait_)
        waited_.start(); // a statement of its own, or the first of a transaction
    if (reconnectDue_ && !reopen()) {
        // SQLite: no connection is made to a database file that is no longer there.
        failure_ = file_.atPath() == DatabaseFile::AtPath::Removed ? Failure::FileRemoved : Failure::ConnectionLost;
        return rows;
    }
    if (!pending_ && file_.changed() && !reopen())
        return rows;
    const bool read = isRead(sql);
    const bool inTransaction = pending_;
    if (run(sql, params, read, rows))
        return rows;
    const bool lost = connectionDead();
    // SQLite: a failure whose database file is no longer at its path (a backup restored over it, or
    // the file removed) is that, whatever the driver made of it ("attempt to write a readonly database").
    const DatabaseFile::AtPath file = lost ? DatabaseFile::AtPath::Same : file_.atPath();
    if (!unfit_ && !lost && file == DatabaseFile::AtPath::Same)
        return rows;

    // The connection went away under the statement, or its failure left it of no more use: make it
    // again. A read runs once more; a write keeps its failure and is not repeated behind the caller's
    // back, which learns that its transaction went with the old connection.
    if (file != DatabaseFile::AtPath::Same)
        setFileFailure(file);
    else if (lost)
        failure_ = Failure::ConnectionLost;
    const QString failure = lost ? lossText(SQLErrText) : SQLErrText;
    const long code = SQLDBCode;
    const Failure cause = failure_;
    const bool runAgain = read && !inTransaction;
    if (reopen()) {
        if (runAgain && run(sql, params, read, rows))
            return rows;
        madeAgain_ = lost && !runAgain;
    }
    setError(failure);
    SQLDBCode = code;
    failure_ = cause;
    return rows;
}

namespace {
Transaction *theSqlca = nullptr; // a plain pointer: no destructor of it runs at exit
} // namespace

Transaction &sqlca()
{
    if (!theSqlca)
        theSqlca = new Transaction(QStringLiteral("sqlca"));
    return *theSqlca;
}

void endSqlca()
{
    delete theSqlca;
    theSqlca = nullptr;
}

} // namespace rt
