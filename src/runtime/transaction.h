#pragma once
// The transaction object: connection settings and the outcome of the last statement, over Qt SQL's
// ODBC driver. SQLCode is 0 on success, 100 when a query found no row, -1 on an error; SQLErrText
// then carries the driver's own message.
//
// The connection holds nothing between actions: a read runs on its own and ends with its last row
// read, so other programs and other PCs can write while windows are open. With AutoCommit off, the
// first write opens a transaction that only COMMIT or ROLLBACK ends. After any failure the connection
// is left clean. A connection found lost, or left unfit by a failure that a new one would not have (an
// embedded database file's I/O, read-only, moved, corrupt or full errors), is closed and made again;
// so, before the next statement, is one whose database file was replaced (a backup restored over it)
// or has become writable since it was made.
//
// A statement or COMMIT that meets another connection's lock waits for it once, at most as long as the
// data source says (the SQLite driver's Timeout, PostgreSQL's lock_timeout), and goes on once it is gone
// (lock_wait.h).
#include "runtime/database_file.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace rt {

class Transaction {
public:
    explicit Transaction(QString connectionName = QStringLiteral("sqlca"));
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    QString DBMS;
    bool AutoCommit = true;
    QString DBParm;
    QString LogId;
    QString LogPass;

    long SQLCode = 0;
    long SQLDBCode = 0;
    long SQLNRows = 0;
    QString SQLErrText;

    // Set before connect() (the program's data source sets it): connecting then waits for no lock, and a
    // statement outside a transaction, or a transaction from its first statement to its COMMIT, waits for
    // other connections' locks once in all, at most as long as the SQLite driver's Timeout. (A server
    // waits for each lock, up to its lock_timeout.)
    void setWaitOnce(bool once) { waitOnce_ = once; }

    // While a OneWait lives, everything run on the transaction object (statements outside a transaction,
    // transactions, COMMITs) waits for other connections' locks once in all, from the OneWait's start:
    // on SQLite where the object waits once (above), at most the driver's Timeout in all; on a server,
    // each transaction's lock_timeout is cut to what is left, and a read outside a transaction runs in a
    // transaction of its own for that. One at a time.
    class OneWait {
    public:
        explicit OneWait(Transaction &transaction);
        ~OneWait();
        OneWait(const OneWait &) = delete;
        OneWait &operator=(const OneWait &) = delete;

    private:
        Transaction &transaction_;
        QElapsedTimer since_;
    };

    // CONNECT / DISCONNECT / COMMIT / ROLLBACK: 0 on success; the outcome is also in SQLCode.
    // A COMMIT that fails rolls the transaction back. An embedded database file replaced or removed
    // since the connection opened it (a backup restored over it) fails the COMMIT too: what it
    // committed, if anything, went into the file that was there before, not into the one the data
    // source names now. After a COMMIT whose connection was lost, and after a replaced file, the next
    // statement makes the connection again.
    int connect();
    int disconnect();
    int commit();
    int rollback();
    bool isConnected() const;
    // A write waits for COMMIT or ROLLBACK.
    bool inTransaction() const { return pending_; }

    // The rows a statement returned, each with its columns in order (NULL as a null QVariant).
    using Rows = QList<QVariantList>;

    // Runs one statement with bound parameters ('?' placeholders); a float binds as a real. Each
    // statement text is prepared once per connection and reused. SQLCode: 0 done, 100 a query
    // without a row, -1 error. SQLNRows: the rows touched, or the rows a query returned.
    // A read that fails because the connection was lost, or because its database file was replaced, is
    // run once more on a new connection; a write is not: it fails, and the next statement finds the
    // connection made again.
    Rows execute(const QString &sql, const QVariantList &params = {});

    // Why the last statement or COMMIT failed (SQLCode -1). ROLLBACK leaves it as it was.
    enum class Failure {
        Refused,        // the database refused it: the statement, its table, a lock, the disk
        ValuesRefused,  // the database refused the values it wrote: a constraint, a value of the wrong kind
        ConnectionLost, // the connection went before the answer came (or could not be made again): nothing of
                        // the transaction is pending any more, but a COMMIT may have been carried out or not,
                        // which only the data, read on a new connection, tells
        FileReplaced,   // SQLite: another database file stands at the data source's path now, and nothing of
                        // the transaction is in it; SQLErrText names the file
        FileRemoved,    // SQLite: no database file stands at the data source's path any more, for the
                        // transaction or for the new connection that was to be made
    };
    Failure failure() const { return failure_; }
    // The connection was lost (above), and a new connection already stands in its place: a caller whose
    // work stores the same state however often it runs may run it once more. ROLLBACK leaves this as
    // it was.
    bool connectionMadeAgain() const { return madeAgain_; }

    // The ODBC connect string held by DBParm's ConnectString='…', as ODBC receives it.
    static QString connectStringOf(const QString &dbparm);

    QSqlDatabase database() const;
    const QString &connectionName() const { return connectionName_; }

private:
    void setError(const QString &text, long code = -1);
    void setErrorOf(const QSqlError &error);
    void setSuccess();
    // Runs the statement once; false after setting the error.
    bool run(const QString &sql, const QVariantList &params, bool read, Rows &rows);
    QSqlQuery *statement(const QString &sql);
    // Closes and opens the connection again: nothing open, nothing prepared. False when it cannot.
    bool reopen();
    // The driver reports the connection dead (the server or the network went away).
    bool connectionDead() const;
    // Settles what the new connection needs: the lock wait and the database file it is bound to.
    void opened();
    // Ends the driver's transaction, drops the statements and closes the connection.
    void closeConnection();
    // A failure after which only a new connection works again, whatever its cause.
    bool needsNewConnection(const QSqlError &error) const;
    // The failure of a transaction whose database file is no longer at its path.
    void setFileFailure(DatabaseFile::AtPath file);
    // SQLite: a COMMIT waits for every other connection's read to end, within the data source's wait.
    bool commitWaiting(QSqlDatabase &db);
    int endTransaction(bool commit);
    // The wait that the statement running now takes from: a OneWait's, or its own or its transaction's.
    const QElapsedTimer &waited() const { return oneWait_ ? *oneWait_ : waited_; }

    QString connectionName_;
    bool connected_ = false;
    bool reconnectDue_ = false; // no connection stands: it is made again at the next statement
    bool pending_ = false;      // a write waits for COMMIT or ROLLBACK
    bool unfit_ = false;        // the last statement's failure leaves the connection of no more use
    bool madeAgain_ = false;    // the last failure lost its connection, and a new one stands
    Failure failure_ = Failure::Refused;
    QString source_; // the connect string as given, the data source first, without user and password
    bool sqlite_ = false;
    int lockWait_ = 0; // ms a COMMIT, and with the own wait a statement, waits for a lock (SQLite)
    bool waitOnce_ = false;
    bool ownWait_ = false;                   // the SQLite driver's own wait is cut: this object waits, within waited()
    const QElapsedTimer *oneWait_ = nullptr; // the clock of the OneWait that lives, if any
    QElapsedTimer waited_;                   // since the statement or transaction began
    DatabaseFile file_;                      // SQLite: the file the connection was made on
    QHash<QString, QSqlQuery> statements_;
};

// The one transaction object of the program. It belongs to the application, which makes it at its
// start (made here at the first use where there is none) and ends it with endSqlca() while Qt is still
// there: nothing of it runs from exit handlers, so a run that Qt ends with exit() (its display gone)
// leaves the connection to the process's end.
Transaction &sqlca();
// Disconnects and destroys sqlca; the next sqlca() makes a new one.
void endSqlca();

} // namespace rt
