// The Save of a settings window while other programs hold or change the year's settings, and while
// the database file fails it (a full disk, a file that cannot be written, a backup restored over it, the
// file removed): it waits once, never counts as stored what the data source does not hold, says what
// became of it, and the next Save stores.
#include "settings_window_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace settings;
using namespace settings_test;
using Status = d_xmsz::RowStatus;

namespace {

// The descriptors this process holds open on a file.
int descriptorsOn(const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    int count = 0;
    for (QDirIterator fd(QStringLiteral("/proc/self/fd"), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
         fd.hasNext();)
        if (QFile::symLinkTarget(fd.next()) == target)
            ++count;
    return count;
}

// Sets or clears a file's immutable attribute, which keeps even root from writing it.
bool setImmutable(const QString &file, bool on, QString &error)
{
    // Open only for the moment of the change, while no lock is held on the file.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!done)
        error = qt_error_string(errno);
    if (fd >= 0)
        ::close(fd);
    return done;
}

// A file that nothing may write for as long as this lives.
class Unwritable {
public:
    explicit Unwritable(QString file) : file_(std::move(file)) { on_ = setImmutable(file_, true, error_); }
    ~Unwritable()
    {
        if (on_)
            setImmutable(file_, false, error_);
    }
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;
    bool isOn() const { return on_; }
    QString error() const { return error_; }

private:
    QString file_;
    QString error_;
    bool on_ = false;
};

// A small filesystem of the test's own (tmpfs), which the test fills; mounting it takes root.
class SmallDisk {
public:
    SmallDisk()
    {
        if (dir_.isValid()
            && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=256k") == 0)
            mounted_ = true;
        else
            error_ = qt_error_string(errno);
    }
    ~SmallDisk()
    {
        makeRoom();
        // Whatever still has files open on it keeps it until they are closed.
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool isMounted() const { return mounted_; }
    QString error() const { return error_; }
    QString path() const { return dir_.path(); }

    // Writes a file until no room is left.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char block[4096] = {};
        while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {}
        const bool full = errno == ENOSPC;
        if (fd >= 0)
            ::close(fd);
        return full;
    }
    void makeRoom() { QFile::remove(filler()); }

private:
    QString filler() const { return dir_.filePath(QStringLiteral("filler")); }
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString error_;
};

} // namespace

class TestSettingsSave : public QObject, public SettingsWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { startTestCase(); }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    void rowStoredMeanwhileTakesTheChoice_data();
    void rowStoredMeanwhileTakesTheChoice();
    void failedCommitLeavesNoRowAndNextSaveWrites();
    void failedCommitKeepsTheStoredRow();
    void fullDiskFailsOnceAndTheNextSaveStores();
    void busyCursorWhileASaveWaits();
    void saveWaitsOnceForAnotherProgramsLock_data();
    void saveWaitsOnceForAnotherProgramsLock();
    void saveWaitsOnceThroughAWriteLockThenARead();
    void saveOnceMoreAfterTheRowWasDeletedStores_data();
    void saveOnceMoreAfterTheRowWasDeletedStores();
    void databaseFileReplacedDuringTheSave_data();
    void databaseFileReplacedDuringTheSave();
    void saveAfterTheFileIsWritableAgainStores();
    void saveAfterARealFullDiskStores();
    void restoredFileIsReadAndSavedInto();

private:
    // Saves while another session makes the commit fail: one box that says why.
    void saveWithCommitRefused()
    {
        OtherSession other;
        QVERIFY2(other.refuseCommits(), qPrintable(other.error()));
        clickSave();
        verifySaveFailedBox(1, onSqlite() ? QStringLiteral("locked") : QStringLiteral("refuses the commit"));
        QVERIFY(other.release());
    }
};

void TestSettingsSave::rowStoredMeanwhileTakesTheChoice_data()
{
    QTest::addColumn<bool>("duringTheSave");
    QTest::newRow("stored before the Save") << false;
    QTest::newRow("stored while the Save waits for it") << true;
}

// The window opened on a year without a row; another PC stores the year's row meanwhile. The Save
// stores the window's choice into that row, which keeps its carried columns, and later Saves of the
// window change it.
void TestSettingsSave::rowStoredMeanwhileTakesTheChoice()
{
    QFETCH(bool, duringTheSave);
    openWindow("w_xm_dx2");
    QVERIFY(window->saveEnabled());
    clickRadio(QStringLiteral("rb_w_m"));
    const QString otherRow = QStringLiteral(
        "INSERT INTO xmsz (nj, xm_z_m, xm_58_m, xm_58_w) VALUES ('42', '1', 'p', 'q')");
    std::optional<HeldElsewhere> other;
    if (duringTheSave) {
        other.emplace([&](OtherSession &s) { return s.begin() && s.exec(otherRow); }, 300, std::function<void()>(),
                      &OtherSession::commit);
        QVERIFY2(other->holding(), qPrintable(other->error()));
    } else {
        QVERIFY2(source->exec(otherRow), qPrintable(source->error()));
    }
    clickSave();
    other.reset();
    QCOMPARE(boxes->count(), 0);
    QVERIFY(!window->saveEnabled());
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    verifyStored(QStringLiteral("42"), {"xm_w_m"});
    QCOMPARE(stored(QStringLiteral("42"), QStringLiteral("xm_58_m")), QStringLiteral("p"));
    QCOMPARE(stored(QStringLiteral("42"), QStringLiteral("xm_58_w")), QStringLiteral("q"));
    QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);

    clickRadio(QStringLiteral("rb_5_m"));
    clickSave();
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    verifyStored(QStringLiteral("42"), {"xm_w_m", "xm_5_m"});
    QCOMPARE(stored(QStringLiteral("42"), QStringLiteral("xm_58_m")), QStringLiteral("p"));
}

void TestSettingsSave::failedCommitLeavesNoRowAndNextSaveWrites()
{
    openWindow("w_xm_dx3");
    clickRadio(QStringLiteral("rb_l_m"));
    saveWithCommitRefused();
    QVERIFY(window->saveEnabled());
    QCOMPARE(window->dw_1().rowStatus(1), Status::NewModified);
    QCOMPARE(source->count(QStringLiteral("xmsz")), 0);

    clickSave();
    QCOMPARE(boxes->count(), 1);
    QVERIFY(!window->saveEnabled());
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    verifyStored(QStringLiteral("43"), {"xm_l_m"});
}

void TestSettingsSave::failedCommitKeepsTheStoredRow()
{
    seed(QStringLiteral("44"), {"xm_5_m", "xm_y_w"});
    openWindow("w_xm_dx4");
    clickRadio(QStringLiteral("rb_l_m"));
    saveWithCommitRefused();
    QCOMPARE(window->dw_1().rowStatus(1), Status::DataModified);
    verifyStored(QStringLiteral("44"), {"xm_5_m", "xm_y_w"});
    clickSave();
    QCOMPARE(boxes->count(), 1);
    verifyStored(QStringLiteral("44"), {"xm_l_m", "xm_y_w"});
}

void TestSettingsSave::fullDiskFailsOnceAndTheNextSaveStores()
{
    if (TestDataSource::source() != TestDataSource::Source::SQLite)
        QSKIP("a full disk is made through SQLite's page limit");
    // The file may not grow, and rows as large as a Save's fill its last page: the next row finds no room.
    const int pages = source->scalar(QStringLiteral("PRAGMA page_count")).toInt();
    QVERIFY(source->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    QStringList flags;
    for (int i = 0; i < kAllFlags.size(); ++i)
        flags << QStringLiteral("'0'");
    const QString fill = QStringLiteral("INSERT INTO xmsz (nj, %1) VALUES (?, %2)")
                             .arg(kAllFlags.join(u','), flags.join(u','));
    for (int i = 0; i < 1000 && source->exec(fill, {QStringLiteral("f%1").arg(i)}); ++i) {}
    QVERIFY2(source->error().contains(QLatin1String("full")), qPrintable(source->error()));
    rt::sqlca().execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    QCOMPARE(rt::sqlca().commit(), 0);

    openWindow("w_xm_dx2");
    clickRadio(QStringLiteral("rb_l_m"));
    clickSave();
    verifySaveFailedBox(1, QStringLiteral("full"));
    QVERIFY(window->saveEnabled());
    QVERIFY(source->scalar(QStringLiteral("SELECT nj FROM xmsz WHERE nj = '42'")).isNull());

    // Room again: the next Save stores the row and says nothing, and the one after it too.
    QVERIFY(source->exec(QStringLiteral("DELETE FROM xmsz")));
    clickSave();
    QCOMPARE(boxes->count(), 1);
    QVERIFY(!window->saveEnabled());
    verifyStored(QStringLiteral("42"), {"xm_l_m"});
    clickRadio(QStringLiteral("rb_5_m"));
    clickSave();
    QCOMPARE(boxes->count(), 1);
    verifyStored(QStringLiteral("42"), {"xm_5_m"});
    QVERIFY(!source->anotherSessionHoldsTransaction());
}

void TestSettingsSave::busyCursorWhileASaveWaits()
{
    openWindow("w_xm_dx1");
    clickRadio(QStringLiteral("rb_5_m"));
    // Another session holds the lock, looks at the cursor while the Save waits for it, then lets go.
    std::optional<Qt::CursorShape> whileWaiting;
    HeldElsewhere other(&OtherSession::holdWriteLock, 300, [&] {
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            whileWaiting = cursor->shape();
    });
    QVERIFY2(other.holding(), qPrintable(other.error()));
    clickSave();
    other.release();
    QCOMPARE(whileWaiting, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(boxes->count(), 0);
    verifyStored(QStringLiteral("41"), {"xm_5_m"});
}

void TestSettingsSave::saveWaitsOnceForAnotherProgramsLock_data()
{
    // The test's data source waits 1 s for a lock (SQLite's Timeout, PostgreSQL's lock_timeout).
    QTest::addColumn<bool>("writing"); // false: another program's read, true: its write lock on xmsz
    QTest::addColumn<bool>("storedRow");
    QTest::addColumn<int>("heldMs");
    QTest::newRow("a read of 0.5 s, the stored row") << false << true << 500;
    QTest::newRow("a read of 0.5 s, a new row") << false << false << 500;
    QTest::newRow("a read of 2.5 s, the stored row") << false << true << 2500;
    QTest::newRow("a read of 2.5 s, a new row") << false << false << 2500;
    QTest::newRow("a write lock of 2.5 s, the stored row") << true << true << 2500;
}

// Another program reads the settings or holds a write lock while the Save writes them: the Save waits
// for it to end, once, as long as the data source waits for a lock (not once per statement), and
// stores as soon as it has ended; a lock that outlasts the wait fails it with one message, nothing
// lost, and the next Save stores.
void TestSettingsSave::saveWaitsOnceForAnotherProgramsLock()
{
    QFETCH(bool, writing);
    QFETCH(bool, storedRow);
    QFETCH(int, heldMs);
    if (!writing && !storedRow && !onSqlite())
        QSKIP("PostgreSQL's row locks hold rows that are there; a new row waits for none");
    if (storedRow)
        seed(QStringLiteral("41"), {"xm_t_m"});
    openWindow("w_xm_dx1");
    clickRadio(QStringLiteral("rb_5_m"));
    const QStringList chosen = storedRow ? QStringList{"xm_t_m", "xm_5_m"} : QStringList{"xm_5_m"};

    HeldElsewhere other(writing ? &OtherSession::holdWriteLock : &OtherSession::holdRows, heldMs);
    QVERIFY2(other.holding(), qPrintable(other.error()));
    QElapsedTimer waited;
    waited.start();
    clickSave();
    const qint64 ms = waited.elapsed();
    other.release();

    if (heldMs < 1000) {
        QCOMPARE(boxes->count(), 0);
        QVERIFY(!window->saveEnabled());
        QVERIFY2(ms >= heldMs - 50 && ms < heldMs + 400, qPrintable(QString::number(ms)));
        verifyStored(QStringLiteral("41"), chosen);
        return;
    }
    // One wait of at most 1 s (the driver's last try ends within it), not one per try.
    QVERIFY2(ms >= 600 && ms < 1800, qPrintable(QString::number(ms)));
    verifySaveFailedBox(1, QStringLiteral("lock"));
    QVERIFY(window->saveEnabled());
    QCOMPARE(window->dw_1().rowStatus(1), storedRow ? Status::DataModified : Status::NewModified);
    if (storedRow)
        verifyStored(QStringLiteral("41"), {"xm_t_m"});
    else
        QCOMPARE(source->count(QStringLiteral("xmsz")), 0);
    clickSave();
    QCOMPARE(boxes->count(), 1);
    verifyStored(QStringLiteral("41"), chosen);
}

// Another program holds a write lock on the settings as the Save begins, and a third reads them until
// long after: the Save writes once the write lock is gone, and its COMMIT then waits for the read only
// for what is left of the Save's one wait (1 s here), not for a wait of its own.
void TestSettingsSave::saveWaitsOnceThroughAWriteLockThenARead()
{
    if (!onSqlite())
        QSKIP("a server's reader keeps no writer waiting");
    seed(QStringLiteral("41"), {"xm_t_m"});
    openWindow("w_xm_dx1");
    clickRadio(QStringLiteral("rb_5_m"));
    HeldElsewhere writer(&OtherSession::holdWriteLock, 800);
    QVERIFY2(writer.holding(), qPrintable(writer.error()));
    HeldElsewhere reader(&OtherSession::holdRows, 3000);
    QVERIFY2(reader.holding(), qPrintable(reader.error()));
    QElapsedTimer waited;
    waited.start();
    clickSave();
    const qint64 ms = waited.elapsed();
    writer.release();
    reader.release();
    QVERIFY2(ms >= 800 && ms < 1500, qPrintable(QString::number(ms)));
    verifySaveFailedBox(1, QStringLiteral("locked"));
    QVERIFY(window->saveEnabled());
    verifyStored(QStringLiteral("41"), {"xm_t_m"});
    clickSave();
    QCOMPARE(boxes->count(), 1);
    verifyStored(QStringLiteral("41"), {"xm_t_m", "xm_5_m"});
}

void TestSettingsSave::saveOnceMoreAfterTheRowWasDeletedStores_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::newRow("the row deleted before the Save") << "before";
    if (onSqlite()) {
        QTest::newRow("a backup without the row restored while the COMMIT waits") << "restored";
    } else {
        QTest::newRow("the row deleted while the COMMIT's answer is lost") << "answer lost";
        QTest::newRow("the row deleted while the COMMIT is lost on its way") << "COMMIT lost";
    }
}

// The window opened on the year's stored row, and another program removes the row. A Save whose row is
// no longer there stores the window's choice as a new row. Where the row went while the Save's COMMIT
// was in doubt, the Save says that another program changed the settings and to reopen the window to
// see them, keeps the operator's choice, and a Save once more, as the box advises, stores it.
void TestSettingsSave::saveOnceMoreAfterTheRowWasDeletedStores()
{
    QFETCH(QString, deleted);
    seed(QStringLiteral("41"), {"xm_t_m"});
    StatementProxy proxy;
    if (!onSqlite())
        connectSqlcaThrough(proxy);
    openWindow("w_xm_dx1");
    clickRadio(QStringLiteral("rb_5_m"));
    const QStringList chosen{"xm_t_m", "xm_5_m"};
    const QString remove = QStringLiteral("DELETE FROM xmsz WHERE nj = '41'");
    std::optional<HeldElsewhere> reader;
    bool replaced = false;
    if (deleted == QLatin1String("before")) {
        QVERIFY2(source->exec(remove), qPrintable(source->error()));
    } else if (deleted == QLatin1String("restored")) {
        const QString backup = source->backUp(remove);
        QVERIFY2(!backup.isEmpty(), qPrintable(source->error()));
        reader.emplace(&OtherSession::holdRows, 0,
                       [&replaced, backup] { replaced = TestDataSource::replaceWhenACommitWaits(backup); });
        QVERIFY2(reader->holding(), qPrintable(reader->error()));
    } else {
        proxy.loseNext("COMMIT",
                       deleted == QLatin1String("answer lost") ? StatementProxy::Lose::Answer
                                                               : StatementProxy::Lose::Statement,
                       [&] { replaced = OtherSession().exec(remove); });
    }
    clickSave();
    reader.reset();
    if (deleted != QLatin1String("before")) {
        QVERIFY(replaced);
        if (onSqlite())
            QVERIFY2(source->reconnect(), qPrintable(source->error()));
        QCOMPARE(source->count(QStringLiteral("xmsz")), 0);
        QCOMPARE(boxes->count(), 1);
        const QString text = boxes->last().text;
        QVERIFY2(text.startsWith(QStringLiteral("本年级的项目设置已被其他程序更改，这次保存没有再执行！\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("重新打开")), qPrintable(text));
        QVERIFY(window->saveEnabled());
        QCOMPARE(checkedItems(), QStringList({"rb_t_m", "rb_5_m"}));
        clickSave();
    }
    QCOMPARE(boxes->count(), deleted == QLatin1String("before") ? 0 : 1);
    QVERIFY(!window->saveEnabled());
    QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    verifyStored(QStringLiteral("41"), chosen);
    // And the row is the window's from then on: the next Save changes it.
    clickRadio(QStringLiteral("rb_1_m"));
    clickSave();
    QCOMPARE(boxes->count(), deleted == QLatin1String("before") ? 0 : 1);
    verifyStored(QStringLiteral("41"), {"xm_1_m", "xm_5_m"});
}

void TestSettingsSave::databaseFileReplacedDuringTheSave_data()
{
    QTest::addColumn<bool>("atTheCommit"); // else at the write, which waits for another program's write lock
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("heldAfter"); // another program holds the file there now past the Save
    for (const bool commit : {true, false}) {
        const char *step = commit ? "at the COMMIT" : "at the write";
        QTest::addRow("%s, a backup of the row as the Save found it", step) << commit << "as found" << false;
        QTest::addRow("%s, a backup of another choice", step) << commit << "another choice" << false;
        QTest::addRow("%s, a backup of the window's choice", step) << commit << "the window's choice" << false;
        QTest::addRow("%s, the file removed", step) << commit << "none" << false;
    }
    QTest::addRow("at the COMMIT, a backup of the window's choice that another program holds past the Save")
        << true << "the window's choice" << true;
}

// While the Save's COMMIT waits for another program's read, or its write for another program's write
// lock, the database file is replaced by a backup or removed. What the Save wrote went into the file
// that is no longer there: where the file there now holds the row as the Save found it, the Save runs
// once more on it and stores into it; where it holds the window's choice, the Save is stored; where it
// holds another choice, the Save says that the settings were changed and does not overwrite them; where
// it cannot be read, that it is not known whether the settings are stored; where there is none, it fails
// and says why. It never counts as stored while the file the data source names does not hold the window's
// choice.
void TestSettingsSave::databaseFileReplacedDuringTheSave()
{
    QFETCH(bool, atTheCommit);
    QFETCH(QString, replacement);
    QFETCH(bool, heldAfter);
    if (!onSqlite())
        QSKIP("a server's database has no file of the program's");
    // A wait long enough to see the Save's write waiting on a busy machine.
    TestDataSource::disconnectSqlca();
    rt::sqlca().DBParm = QStringLiteral("ConnectString='DSN=vemka;PWD=pelvok3864;Timeout=5000'");
    QVERIFY2(rt::sqlca().connect() == 0, qPrintable(rt::sqlca().SQLErrText));
    seed(QStringLiteral("43"), {"xm_t_m"});
    openWindow("w_xm_dx3");
    clickRadio(QStringLiteral("rb_5_m"));
    const QStringList chosen{"xm_t_m", "xm_5_m"};
    QString backup;
    if (replacement != QLatin1String("none")) {
        QString change;
        if (replacement == QLatin1String("another choice"))
            change = QStringLiteral("UPDATE xmsz SET xm_t_m = '0', xm_l_m = '1' WHERE nj = '43'");
        else if (replacement == QLatin1String("the window's choice"))
            change = QStringLiteral("UPDATE xmsz SET xm_5_m = '1' WHERE nj = '43'");
        backup = source->backUp(change);
        QVERIFY2(!backup.isEmpty(), qPrintable(source->error()));
    }

    bool replaced = false;
    std::atomic<bool> saved = false;
    std::optional<HeldElsewhere> locker; // on the file there now, until the Save has ended
    HeldElsewhere other(atTheCommit ? &OtherSession::holdRows : &OtherSession::holdWriteLock, 0, [&] {
        replaced = atTheCommit ? TestDataSource::replaceWhenACommitWaits(backup)
                               : TestDataSource::replaceWhenAWriteWaits(backup);
        if (heldAfter)
            locker.emplace(&OtherSession::lockOutReaders, 0, [&] {
                while (!saved)
                    QThread::msleep(5);
            });
    });
    QVERIFY2(other.holding(), qPrintable(other.error()));
    clickSave();
    saved = true;
    other.release();
    QVERIFY(replaced);
    if (heldAfter) {
        QVERIFY2(locker->holding(), qPrintable(locker->error()));
        locker.reset();
        QCOMPARE(boxes->count(), 1);
        const QString text = boxes->last().text;
        QVERIFY2(text.startsWith(QStringLiteral("不知道设置是否已经保存！\n保存时数据库文件被替换")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("连接")) && text.contains(QStringLiteral("locked")), qPrintable(text));
        verifyCauseSaidOnce();
        QVERIFY(window->saveEnabled());
        QVERIFY2(source->reconnect(), qPrintable(source->error()));
        verifyStored(QStringLiteral("43"), chosen);
        return;
    }
    if (replacement == QLatin1String("none")) {
        verifySaveFailedBox(1, QStringLiteral("was removed"));
        QVERIFY(window->saveEnabled());
        QVERIFY(!QFile::exists(source->databasePath()));
        return;
    }
    QVERIFY2(source->reconnect(), qPrintable(source->error()));
    if (replacement != QLatin1String("another choice")) {
        QCOMPARE(boxes->count(), 0);
        QVERIFY(!window->saveEnabled());
        QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);
        verifyStored(QStringLiteral("43"), chosen);
        return;
    }
    QCOMPARE(boxes->count(), 1);
    const QString text = boxes->last().text;
    QVERIFY2(text.startsWith(
                 QStringLiteral("本年级的项目设置已被其他程序更改，这次保存没有再执行！\n保存时数据库文件被替换")),
             qPrintable(text));
    QVERIFY(window->saveEnabled());
    verifyStored(QStringLiteral("43"), {"xm_l_m"});
}

// The database file cannot be written for a while (here by its immutable attribute): the Saves fail
// meanwhile, each with one message, and the first Save after it is writable again stores, on a
// connection of its own; no connection is left behind.
void TestSettingsSave::saveAfterTheFileIsWritableAgainStores()
{
    if (!onSqlite())
        QSKIP("a server's database has no file of the program's");
    seed(QStringLiteral("43"), {"xm_z_m"});
    openWindow("w_xm_dx3");
    clickRadio(QStringLiteral("rb_w_m"));
    const int descriptors = descriptorsOn(source->databasePath());
    {
        Unwritable unwritable(source->databasePath());
        if (!unwritable.isOn())
            QSKIP(qPrintable(QStringLiteral("the immutable attribute cannot be set here (it takes root): ")
                             + unwritable.error()));
        // The first Save fails as it writes the file; the next one finds the file unwritable from the start.
        for (int failed = 1; failed <= 2; ++failed) {
            clickSave();
            QCOMPARE(boxes->count(), failed);
            QVERIFY2(boxes->last().text.startsWith(QStringLiteral("保存失败！\n")), qPrintable(boxes->last().text));
            QVERIFY(window->saveEnabled());
        }
    }
    verifyStored(QStringLiteral("43"), {"xm_z_m"}); // nothing half-written
    clickSave();
    QCOMPARE(boxes->count(), 2);
    QVERIFY(!window->saveEnabled());
    verifyStored(QStringLiteral("43"), {"xm_w_m"});
    QCOMPARE(descriptorsOn(source->databasePath()), descriptors);
    QVERIFY(!source->anotherSessionHoldsTransaction());
}

// The disk holding the database fills up: each Save fails with one message and leaves no connection
// behind, and the first Save after room is made stores.
void TestSettingsSave::saveAfterARealFullDiskStores()
{
    if (!onSqlite())
        QSKIP("a server's database has no file of the program's");
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("no filesystem of the test's own can be mounted (it takes root): ")
                         + disk.error()));
    TestDataSource::disconnectSqlca();
    QVERIFY2(source->moveDatabaseTo(disk.path()), qPrintable(source->error()));
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    const QString file = QDir(disk.path()).filePath(QStringLiteral("vemka.db"));

    openWindow("w_xm_dx2");
    clickRadio(QStringLiteral("rb_l_m"));
    const int descriptors = descriptorsOn(file);
    QVERIFY(disk.fill());
    for (int failed = 1; failed <= 3; ++failed) {
        clickSave();
        verifySaveFailedBox(failed, QStringLiteral("full"));
        QVERIFY(window->saveEnabled());
        QCOMPARE(descriptorsOn(file), descriptors);
    }
    QCOMPARE(source->count(QStringLiteral("xmsz")), 0);

    disk.makeRoom();
    clickSave();
    QCOMPARE(boxes->count(), 3);
    QVERIFY(!window->saveEnabled());
    verifyStored(QStringLiteral("42"), {"xm_l_m"});
    QCOMPARE(descriptorsOn(file), descriptors);
}

// A backup is restored over the database (mv) while the program runs: reads come from the restored
// file, and a Save stores into it.
void TestSettingsSave::restoredFileIsReadAndSavedInto()
{
    if (!onSqlite())
        QSKIP("a server's database has no file of the program's");
    seed(QStringLiteral("41"), {"xm_t_m"});
    openWindow("w_xm_dx1");
    QCOMPARE(checkedItems(), QStringList{"rb_t_m"});

    const QString backup = source->backUp(QStringLiteral("UPDATE xmsz SET xm_t_m = '0', xm_5_m = '1' WHERE nj = '41'"));
    QVERIFY2(!backup.isEmpty(), qPrintable(source->error()));
    QVERIFY2(source->replaceDatabaseWith(backup), qPrintable(source->error()));

    d_xmsz reader;
    QCOMPARE(reader.retrieve(QStringLiteral("41")), 1L);
    QCOMPARE(reader.getItemString(1, QStringLiteral("xm_5_m")), QStringLiteral("1"));
    QCOMPARE(reader.getItemString(1, QStringLiteral("xm_t_m")), QStringLiteral("0"));

    clickRadio(QStringLiteral("rb_1_m"));
    clickSave();
    QCOMPARE(boxes->count(), 0);
    QVERIFY(!window->saveEnabled());
    verifyStored(QStringLiteral("41"), {"xm_1_m"});
}

QTEST_MAIN(TestSettingsSave)
#include "test_w_xm_dx_save.moc"
