#pragma once
// How the transaction object waits for another connection's lock: once per statement or transaction,
// as long as the data source says.
//
// SQLite: the SQLite ODBC driver waits as long as its Timeout at every statement, and its busy handler
// makes a statement blocked for good wait twice that. The transaction object cuts the driver's wait to
// 1 ms and tries again itself, within the Timeout that the driver would have waited (waitWithin). Qt's
// ODBC driver writes a warning for every try that fails: those of the tries are held back, so a wait
// that ends well writes none, and one that fails the last try's alone, as a statement that fails at
// once writes one.
//
// A server waits for its locks itself, each up to its lock_timeout; within a wait that began earlier,
// a transaction's lock_timeout is cut to what is left (cutServerLockWait).
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

namespace rt {

// Whether the connect string reaches the SQLite ODBC driver: its DRIVER, or the Driver of its data
// source, is that driver's library or the name that odbcinst.ini registers the library under.
bool reachesSqlite(const QString &connectString);

// How long the SQLite ODBC driver waits for another connection's lock, in ms, as it reads it: the
// connect string's Timeout, else its data source's; 100 s where there is none, 1000 s for one outside
// 1 to 1000000 (0 among them).
int sqliteTimeoutOf(const QString &connectString);

// SQLite: runs `attempt` (a prepare, an exec, a COMMIT) until it succeeds, or fails for anything but
// another connection's lock, or another try could not end within `waitMs` of `waited`; `error` tells
// why the last try failed. The result of the last try.
bool waitWithin(const std::function<bool()> &attempt, const std::function<QSqlError()> &error, int waitMs,
                const QElapsedTimer &waited);

// A server: cuts the open transaction's lock_timeout to what is left of it since `waited`.
void cutServerLockWait(const QSqlDatabase &db, const QElapsedTimer &waited);

} // namespace rt
