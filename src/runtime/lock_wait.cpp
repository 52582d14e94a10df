#include "runtime/lock_wait.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <odbcinst.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace rt {

namespace {

// The value of a connect string's key (in any case), or a null QString.
QString attributeOf(const QString &connectString, QLatin1String key)
{
    for (const QString &pair : connectString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0 && pair.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return pair.mid(eq + 1).trimmed();
    }
    return QString();
}

// A key of a section of odbc.ini (the data sources) or odbcinst.ini (the drivers), as the driver
// manager finds it; empty where there is none.
QString profileString(const QString &section, const char *key, const char *file)
{
    char value[1024] = {};
    SQLGetPrivateProfileString(section.toLocal8Bit().constData(), key, "", value, sizeof value, file);
    return QString::fromLocal8Bit(value);
}

constexpr int kSqliteBusy = 5; // SQLite's result code, the SQLite ODBC driver's native error code

// The warning that Qt's ODBC driver writes for each exec that fails, a try that meets a lock among them.
// (Qt 6.4 writes none for a failed prepare or COMMIT.)
const QLatin1String kTryWarning("QODBCResult::exec: Unable to execute statement");

// While it lives, the warnings of the tries that this thread makes are held back, the last one kept;
// every other message passes at once. Qt's message handler is the process's: it is installed while any
// thread holds warnings back, passes on to the handler that was there before, and is put back after.
class HeldTryWarnings {
public:
    HeldTryWarnings()
    {
        const std::lock_guard lock(mutex_);
        if (holders_++ == 0)
            previous_ = qInstallMessageHandler(&handle);
        here_ = this;
    }
    ~HeldTryWarnings()
    {
        here_ = nullptr;
        if (kept_) {
            const auto text = [](const QByteArray &b) { return b.isNull() ? nullptr : b.constData(); };
            const QMessageLogContext context(text(kept_->file), kept_->line, text(kept_->function),
                                             text(kept_->category));
            previous_.load()(QtWarningMsg, context, kept_->text);
        }
        const std::lock_guard lock(mutex_);
        if (--holders_ == 0) {
            // A handler installed over this one meanwhile passes on to it, and stays.
            const QtMessageHandler current = qInstallMessageHandler(previous_);
            if (current != &handle)
                qInstallMessageHandler(current);
        }
    }
    HeldTryWarnings(const HeldTryWarnings &) = delete;
    HeldTryWarnings &operator=(const HeldTryWarnings &) = delete;

    // Another try follows: the warning of the one before is not the last.
    void drop() { kept_.reset(); }

private:
    struct Message {
        QByteArray file, function, category;
        int line;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (here_ && type == QtWarningMsg && text.startsWith(kTryWarning)) {
            here_->kept_ = Message{context.file, context.function, context.category, context.line, text};
            return;
        }
        previous_.load()(type, context, text);
    }

    std::optional<Message> kept_;
    static inline std::mutex mutex_;
    static inline int holders_ = 0;
    static inline std::atomic<QtMessageHandler> previous_ = nullptr;
    static inline thread_local HeldTryWarnings *here_ = nullptr;
};

} // namespace

bool reachesSqlite(const QString &connectString)
{
    QString driver = attributeOf(connectString, QLatin1String("DRIVER"));
    const QString dsn = attributeOf(connectString, QLatin1String("DSN"));
    if (driver.isNull() && !dsn.isEmpty())
        driver = profileString(dsn, "Driver", "odbc.ini");
    driver.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QString library = driver.contains(QLatin1Char('/')) ? driver
                                                              : profileString(driver, "Driver", "odbcinst.ini");
    const QString file = QFileInfo(library).fileName();
    return file.startsWith(QLatin1String("libsqlite")) && file.contains(QLatin1String("odbc"));
}

int sqliteTimeoutOf(const QString &connectString)
{
    QString timeout = attributeOf(connectString, QLatin1String("Timeout"));
    const QString dsn = attributeOf(connectString, QLatin1String("DSN"));
    if (timeout.isNull() && !dsn.isEmpty())
        timeout = profileString(dsn, "Timeout", "odbc.ini");
    bool number = false;
    const long ms = timeout.toLong(&number, 0);
    if (!number)
        return 100000;
    return ms < 1 || ms > 1000000 ? 1000000 : int(ms);
}

bool waitWithin(const std::function<bool()> &attempt, const std::function<QSqlError()> &error, int waitMs,
                const QElapsedTimer &waited)
{
    constexpr int kPause = 10; // ms; a try with the driver's wait cut takes about as long
    HeldTryWarnings held;
    for (;;) {
        const qint64 begun = waited.elapsed();
        if (attempt())
            return true;
        const qint64 now = waited.elapsed();
        if (error().nativeErrorCode().toInt() != kSqliteBusy || now + (now - begun) + kPause > waitMs)
            return false;
        held.drop();
        QThread::msleep(kPause);
    }
}

void cutServerLockWait(const QSqlDatabase &db, const QElapsedTimer &waited)
{
    // PostgreSQL's setting in its units ("5s", "500ms", "1min"; a bare number is ms; 0 waits for ever).
    // Should this fail, the statement waits as long as the setting says, and says why it failed.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW lock_timeout")) || !q.next())
        return;
    static const QRegularExpression setting(QStringLiteral("^(\\d+)\\s*(ms|s|min|h|d)?$"));
    const QRegularExpressionMatch m = setting.match(q.value(0).toString().trimmed());
    if (!m.hasMatch())
        return;
    static const QHash<QString, qint64> unitMs{{QString(), 1},
                                               {QStringLiteral("ms"), 1},
                                               {QStringLiteral("s"), 1000},
                                               {QStringLiteral("min"), 60000},
                                               {QStringLiteral("h"), 3600000},
                                               {QStringLiteral("d"), 86400000}};
    const qint64 wait = m.captured(1).toLongLong() * unitMs.value(m.captured(2));
    if (wait > 0)
        q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max<qint64>(1, wait - waited.elapsed())));
}

} // namespace rt
