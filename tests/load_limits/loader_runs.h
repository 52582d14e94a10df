#pragma once
// The weight-limit loader as an administrator runs it, for the loader's tests: the built executable,
// started through scripts/start on the data source vemka that ODBCINI names, SQLite and PostgreSQL
// alike, on files written into a folder of the test's own; the tables read back row by row.
#include "common/weight_limit_file.h"
#include "statement_proxy.h"
#include "test_data_source.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace loader_test {

using common::Sex;

struct Run {
    int exitCode = -1;
    QString out;
    QString err;          // what the loader says on stderr, Qt's ODBC driver's warnings apart
    QStringList warnings; // the lines Qt's ODBC driver writes to stderr for a statement that failed
};

// Both tables row by row, each limit as the database writes it, read on a connection of its own.
inline QStringList dump()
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

inline const QByteArray kHeader("s,z1,z2,z3,z4\n");

// A table with a row for every height that the lookup of `sex` reads, the height of 140 cm on line 2,
// limits rising with the height; a height in `changed` has the line given there instead (none where
// empty).
inline QByteArray table(Sex sex, const QMap<int, QByteArray> &changed = {}, double shift = 0)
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

inline const QByteArray kMen = table(Sex::Male);
inline const QByteArray kWomen = table(Sex::Female, {}, -2);

// Whether the loader (process `pid`) waits for another session's lock: on a server, a lock it asked
// for and was not granted; SQLite waits in the loader itself, which then has the file open.
inline bool loaderWaits(TestDataSource &ds, qint64 pid)
{
    if (TestDataSource::source() == TestDataSource::Source::PostgreSQL)
        return ds.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")).toInt() > 0;
    const QString file = QFileInfo(ds.databasePath()).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::ranges::any_of(entries,
                               [&](const QString &fd) { return QFile::symLinkTarget(fds.filePath(fd)) == file; });
}

// A test class's part that runs the loader.
class LoaderRuns {
protected:
    using Environment = QHash<QString, QString>;

    void write(const char *name, const QByteArray &content)
    {
        QFile f(dir_.filePath(QLatin1String(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", name);
    }

    // Writes the two files into the test's folder and runs the loader on them there.
    Run load(const QByteArray &men, const QByteArray &women, const Environment &env = {})
    {
        write("men.csv", men);
        write("women.csv", women);
        return loadFiles({QStringLiteral("men.csv"), QStringLiteral("women.csv")}, env);
    }

    // The loader on `files` in the test's folder, with `env` over the test's own environment.
    void start(QProcess &p, const QStringList &files, const Environment &env = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            environment.insert(it.key(), it.value());
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral("bash"),
                QStringList{QStringLiteral(FM_SOURCE_DIR "/scripts/start"), QStringLiteral(FM_LOADER)} + files);
    }

    Run finish(QProcess &p)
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
        for (const QString &line : QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("QODBC")))
                run.warnings << line;
            else
                run.err += line + QLatin1Char('\n');
        }
        run.err.chop(1); // the newline after the last line
        return run;
    }

    Run loadFiles(const QStringList &files, const Environment &env = {})
    {
        QProcess p;
        start(p, files, env);
        return finish(p);
    }

    // A data source vemka that cannot be reached: a loader that connects says so.
    Environment unreachable()
    {
        write("unreachable.ini",
              QStringLiteral("[vemka]\nDriver=SQLite3\nDatabase=%1\nNoCreat=1\n")
                  .arg(dir_.filePath(QStringLiteral("no such folder/vemka.db")))
                  .toUtf8());
        return {{QStringLiteral("ODBCINI"), dir_.filePath(QStringLiteral("unreachable.ini"))}};
    }

    // The data source's wait for another connection's lock made `ms`.
    Environment lockWait(const TestDataSource &ds, int ms)
    {
        if (TestDataSource::source() == TestDataSource::Source::PostgreSQL)
            return {{QStringLiteral("PGOPTIONS"), QStringLiteral("-c lock_timeout=%1").arg(ms)}};
        return changedSource(ds, QStringLiteral("Timeout"), QString::number(ms));
    }

    // `men` and kWomen loaded through a proxy that loses the first statement beginning with `words` as
    // `how` says (once one beginning with `after` has passed, where given); then `afterwards` runs, in the
    // proxy's thread, before the loader learns of the loss.
    Run loadLosing(const TestDataSource &ds, const QByteArray &words, StatementProxy::Lose how,
                   const std::function<void(StatementProxy &)> &afterwards = {}, const QByteArray &after = {},
                   const QByteArray &men = kMen)
    {
        StatementProxy proxy;
        if (!proxy.start())
            return {-1, QString(), proxy.error(), {}};
        proxy.loseNext(
            words, how,
            [&proxy, afterwards] {
                if (afterwards)
                    afterwards(proxy);
            },
            after);
        Run run = load(men, kWomen, changedSource(ds, QStringLiteral("Port"), QString::number(proxy.port())));
        if (proxy.lost() != 1)
            run = {-1, run.out, QStringLiteral("no statement began with ") + QString::fromLatin1(words), run.warnings};
        return run;
    }

    // The data source's definition with one line `key=value` changed.
    Environment changedSource(const TestDataSource &ds, const QString &key, const QString &value)
    {
        QFile ini(ds.iniPath());
        if (!ini.open(QIODevice::ReadOnly))
            qFatal("cannot read the data source's odbc.ini");
        const QRegularExpression line(QStringLiteral("(?m)^%1=.*$").arg(key));
        write("changed.ini", QString::fromUtf8(ini.readAll()).replace(line, key + QLatin1Char('=') + value).toUtf8());
        return {{QStringLiteral("ODBCINI"), dir_.filePath(QStringLiteral("changed.ini"))}};
    }

    QTemporaryDir dir_;
};

} // namespace loader_test
