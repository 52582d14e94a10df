// The user's options file as a file: where it is, whose rights it is changed with (run as root with a user's HOME
// or through a user's link), what is no options file, and copies of the program changing it at once or killed
// part way.

#include "printer_fixture.h"
#include "traced_call.h"

#include "printer/cups_budget.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The user whose options file a copy of the program run by root changes (Debian's nobody and nogroup).
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Another user, whose folders and links the tests make with its id (Debian's daemon).
constexpr uid_t kOtherUser = 1;

// The private home, the user nobody's while this lives, as a user's home is when root runs a program with it
// (su without -, sudo -E); root's again afterwards.
class UsersHome {
public:
    explicit UsersHome(const QString &home) : path_(QFile::encodeName(home))
    {
        valid_ = ::stat(path_.constData(), &before_) == 0 && ::chown(path_.constData(), kNobody, kNogroup) == 0;
    }
    ~UsersHome() { (void)::chown(path_.constData(), before_.st_uid, before_.st_gid); }
    UsersHome(const UsersHome &) = delete;
    UsersHome &operator=(const UsersHome &) = delete;
    bool isValid() const { return valid_; }

private:
    QByteArray path_;
    struct stat before_ {};
    bool valid_ = false;
};

// Starts one call of the printer object in a process of its own (printer_call), with this process's environment
// (the private scheduler and home, or the home given): as root, or as the user nobody.
void startCall(QProcess &process, const QStringList &arguments, bool asTheUser, const QString &home = QString())
{
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(environment);
    }
    if (asTheUser)
        process.setChildProcessModifier([] {
            const gid_t group = kNogroup;
            if (::setgroups(1, &group) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
                ::_exit(126);
        });
    process.start(QStringLiteral(FM_PRINTER_CALL), arguments);
}

// The call's result, or how its process ended.
QString callResult(const QStringList &arguments, bool asTheUser, const QString &home = QString())
{
    QProcess process;
    startCall(process, arguments, asTheUser, home);
    if (!process.waitForFinished(20000))
        return QStringLiteral("no end");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("exit %1: %2")
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromLocal8Bit(process.readAllStandardOutput().trimmed());
}

// A file's owner, group and mode: "65534:0 100644".
QString ownership(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2 %3").arg(status.st_uid).arg(status.st_gid).arg(status.st_mode, 0, 8);
}

// What a folder holds, links not followed: each name with its owner, group and mode, and a file's text.
QStringList holding(const QString &folder)
{
    QStringList held{QStringLiteral(". ") + ownership(folder)};
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QString entry = QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + ownership(path);
        QFile file(path);
        if (!QFileInfo(path).isSymLink() && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
            entry += QLatin1Char(' ') + QString::fromUtf8(file.readAll());
        held << entry;
    }
    held.sort();
    return held;
}

// The kernel's own rule for links in sticky folders that others may write (fs.protected_symlinks): at 1 it
// follows a link there only for the link's owner, or where the folder's owner owns the link.
bool kernelProtectsLinks()
{
    QFile setting(QStringLiteral("/proc/sys/fs/protected_symlinks"));
    return !setting.open(QIODevice::ReadOnly) || setting.readAll().trimmed() != "0";
}

// A system call of a traced program that changes a file in the folder: a write, cut, growth or change of
// attributes through a descriptor of a file there, or a rename, removal or link of a file there.
bool changesAFileIn(const TracedCall::Stop &stop, const QString &folder)
{
    static const long throughDescriptor[] = {SYS_write,    SYS_pwrite64,  SYS_writev,      SYS_pwritev,
                                             SYS_pwritev2, SYS_ftruncate, SYS_fallocate,   SYS_fchown,
                                             SYS_fchmod,   SYS_fsetxattr, SYS_fremovexattr};
    // The arguments that name a file, and those that name the folder it is in.
    struct ByName {
        long number;
        std::initializer_list<int> paths;
        std::initializer_list<int> folders;
    };
    static const ByName byName[] = {{SYS_rename, {0, 1}, {}},       {SYS_link, {0, 1}, {}},
                                    {SYS_unlink, {0}, {}},          {SYS_unlinkat, {1}, {0}},
                                    {SYS_renameat, {1, 3}, {0, 2}}, {SYS_renameat2, {1, 3}, {0, 2}},
                                    {SYS_linkat, {1, 3}, {0, 2}}};
    const QString inFolder = folder + QLatin1Char('/');
    if (std::find(std::begin(throughDescriptor), std::end(throughDescriptor), stop.number)
        != std::end(throughDescriptor))
        return TracedCall::fileOf(stop.pid, stop.arguments[0]).startsWith(inFolder);
    for (const ByName &call : byName) {
        if (call.number != stop.number)
            continue;
        for (const int at : call.paths)
            if (QFile::decodeName(TracedCall::textAt(stop.pid, stop.arguments[size_t(at)])).startsWith(inFolder))
                return true;
        for (const int at : call.folders)
            if (TracedCall::fileOf(stop.pid, stop.arguments[size_t(at)]) == folder)
                return true;
    }
    return false;
}

} // namespace

// What a user has put on the way to the options file of a copy run by root.
enum class Planted {
    StickyLinkToRootOnly,     // HOME a sticky folder of root's, .cups there a user's link to a folder only root writes
    StickyLinkToRootsOptions, // the same, the link to root's own options folder
    SwappedHome,              // HOME a folder in the user's home, swapped for the user's link to such a sticky folder
    HomeALink,                // HOME the user's link to root's home
    Nothing,                  // HOME root's own home
    UsersOwnLink,             // HOME the user's, .cups the user's link to a folder of the user's
    ThroughAnothersLink,      // HOME the user's link to another user's home, .cups there that user's link
};
Q_DECLARE_METATYPE(Planted)

// What stands where the options file is.
enum class NoOptionsFile { Fifo, Device, LinkToZero, Huge, Leased };
Q_DECLARE_METATYPE(NoOptionsFile)

class tst_printer_options_file : public PrinterTestCase {
    Q_OBJECT

private slots:
    void defaultLineKeptWithoutHome();
    void programsChangingOptionsAtOnce();
    void fileStaysTheUsersUnderRoot_data();
    void fileStaysTheUsersUnderRoot();
    void madeForTheUserUnderRoot_data();
    void madeForTheUserUnderRoot();
    void rootWritesNothingWhereTheUserMayNot_data();
    void rootWritesNothingWhereTheUserMayNot();
    void filesOfTheUsersGroupTakeAChange_data();
    void filesOfTheUsersGroupTakeAChange();
    void rootLeavesWhatIsBehindAUsersLink_data();
    void rootLeavesWhatIsBehindAUsersLink();
    void libcupsReadsNothingBehindALinkPutInMeanwhile();
    void noOptionsFileEndsTheCall_data();
    void noOptionsFileEndsTheCall();
    void changeTakesRoomFromItsFirstByte();
    void tracedProgramWritingMuchEnds();
    void killedCopyLeavesNoLockBehind();
    void changeBesideAWriterThatEmptiedTheFile();
    void killedChangeLeavesTheOptionsBeforeOrAfter_data();
    void killedChangeLeavesTheOptionsBeforeOrAfter();
};

void tst_printer_options_file::defaultLineKeptWithoutHome()
{
    // With HOME unset libcups reads and writes the options file under the account's home, and so does the
    // object: a change there keeps the user's Default line, as the lpoptions tool does. The call runs with a
    // private folder mounted over the account's home, in a mount namespace of its own.
    const QTemporaryDir account(cups_.homePath() + QStringLiteral("/../account-XXXXXX"));
    QVERIFY(account.isValid());
    const QString options = account.path() + QStringLiteral("/.cups/lpoptions");
    QVERIFY(QDir().mkpath(QFileInfo(options).path()));
    QFile file(options);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("Default fm_alpha sides=two-sided-long-edge\n") > 0);
    file.close();

    QProcess call;
    call.start(
        QStringLiteral(FM_PRINTER_CALL),
        {QStringLiteral("--account-home"), account.path(), QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")});
    QVERIFY(call.waitForFinished(20000));
    if (call.exitCode() == 3)
        QSKIP(qPrintable(QString::fromLocal8Bit(call.readAllStandardError())));
    QCOMPARE(call.exitCode(), 0);
    QCOMPARE(call.readAllStandardOutput().trimmed(), QByteArray("1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("Default fm_alpha sides=two-sided-long-edge\nDest fm_photo media=iso_a4_210x297mm\n"));
    QCOMPARE(userOptions(), QString()); // the test's own HOME is left alone
}

void tst_printer_options_file::programsChangingOptionsAtOnce()
{
    // Two programs change options at the same moment, each on a printer of its own, round after round: each
    // reports 1, and both changes are in effect.
    constexpr int kRounds = 20;
    const QStringList calls[] = {
        {QStringLiteral("--wait"), QStringLiteral("setpaper"), kAlpha, QStringLiteral("11")},
        {QStringLiteral("--wait"), QStringLiteral("setorientation"), kPhoto, QStringLiteral("2")}};
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(cups_.userOptionsPath());
        QProcess programs[2];
        for (int i = 0; i < 2; ++i)
            programs[i].start(QStringLiteral(FM_PRINTER_CALL), calls[i]);
        for (QProcess &program : programs)
            QVERIFY(program.waitForReadyRead(10000) && program.readLine() == "ready\n");
        for (QProcess &program : programs)
            program.write("\n");
        for (QProcess &program : programs)
            QVERIFY(program.waitForBytesWritten(10000));
        QByteArray results;
        for (QProcess &program : programs) {
            QVERIFY(program.waitForFinished(10000));
            results += program.readAllStandardOutput();
        }

        n_printer object;
        int paper = 0, width = 0, length = 0;
        QVariant orientation;
        QCOMPARE(object.of_printer(kPhoto, 7, orientation, paper, width, length), 1);
        QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
        QVERIFY2(results.simplified() == "1 1" && paper == n_printer::dmpaper_a5
                     && orientation.toUInt() == n_printer::dmorient_landscape,
                 qPrintable(QStringLiteral("round %1: results %2, paper of fm_alpha %3, orientation of fm_photo %4")
                                .arg(round)
                                .arg(QString::fromLatin1(results.simplified()))
                                .arg(paper)
                                .arg(orientation.toUInt())));
    }
}

void tst_printer_options_file::fileStaysTheUsersUnderRoot_data()
{
    QTest::addColumn<uint>("mode");
    QTest::newRow("the user's alone") << 0600u;
    QTest::newRow("readable by the group") << 0640u;
    QTest::newRow("made read-only") << 0400u;
}

void tst_printer_options_file::fileStaysTheUsersUnderRoot()
{
    // Run as root with a user's HOME (as sudo -E runs it), the object changes the user's options file and leaves
    // it the user's: its owner, group, mode, access list, other extended attributes and a hard link to it, as the
    // lpoptions tool keeps them.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(uint, mode);
    constexpr char kAccessList[] = "system.posix_acl_access";
    writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
    const QByteArray path = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::chown(path.constData(), kNobody, kNogroup) == 0 && ::chmod(path.constData(), mode) == 0);
    // An access list that lets one more user read, in the kernel's form: version 2, then per entry its tag,
    // permissions and id. Where the file system keeps none, the rest is still checked.
    QByteArray list;
    const auto append = [&list](auto value) { list.append(reinterpret_cast<const char *>(&value), sizeof value); };
    const auto entry = [&append](quint16 tag, uint permissions, quint32 id) {
        append(tag);
        append(quint16(permissions));
        append(id);
    };
    append(quint32(2));
    entry(0x01, (mode >> 6) & 7, quint32(-1));       // owner
    entry(0x02, 4, 65533);                           // one more user
    entry(0x04, (mode >> 3) & 7, quint32(-1));       // group
    entry(0x10, 4 | ((mode >> 3) & 7), quint32(-1)); // mask
    entry(0x20, mode & 7, quint32(-1));              // others
    const bool hasList = ::setxattr(path.constData(), kAccessList, list.constData(), size_t(list.size()), 0) == 0;
    // A note of the user's own, and the file's other name in a folder of dotfiles.
    constexpr char kNote[] = "user.fitmarkel-note";
    const bool hasNote = ::setxattr(path.constData(), kNote, "kept", 4, 0) == 0;
    const QString otherName = cups_.homePath() + QStringLiteral("/lpoptions-dotfile");
    QFile::remove(otherName);
    QVERIFY(::link(path.constData(), QFile::encodeName(otherName).constData()) == 0);
    struct stat before {};
    QVERIFY(::stat(path.constData(), &before) == 0);

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo copies=2 media=iso_a4_210x297mm\n"));
    struct stat after {};
    QVERIFY(::stat(path.constData(), &after) == 0);
    QCOMPARE(std::tuple(after.st_ino, after.st_nlink, after.st_uid, after.st_gid, after.st_mode),
             std::tuple(before.st_ino, before.st_nlink, before.st_uid, before.st_gid, before.st_mode));
    QFile other(otherName);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(other.readAll()), userOptions());
    if (hasList) {
        QByteArray kept(list.size(), '\0');
        QCOMPARE(::getxattr(path.constData(), kAccessList, kept.data(), size_t(kept.size())), ssize_t(list.size()));
        QCOMPARE(kept, list);
    }
    if (hasNote) {
        char note[8] = {};
        QCOMPARE(::getxattr(path.constData(), kNote, note, sizeof note), ssize_t(4));
        QCOMPARE(QByteArray(note), QByteArray("kept"));
    }
}

void tst_printer_options_file::madeForTheUserUnderRoot_data()
{
    QTest::addColumn<bool>("folderThere");
    QTest::newRow("no options file yet") << true;
    QTest::newRow("no options folder yet") << false;
}

void tst_printer_options_file::madeForTheUserUnderRoot()
{
    // Run as root with a user's HOME, what the object makes there is the user's, as the folder it is made in: a
    // folder or file of root's would keep the user from their own options from then on.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(bool, folderThere);
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    if (folderThere)
        QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), kNobody, kNogroup) == 0);

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo media=iso_a4_210x297mm\n"));
    for (const QByteArray &made : {folder, QFile::encodeName(cups_.userOptionsPath())}) {
        struct stat owned {};
        QVERIFY(::stat(made.constData(), &owned) == 0);
        QCOMPARE(std::pair(owned.st_uid, owned.st_gid), std::pair(kNobody, kNogroup));
    }
}

void tst_printer_options_file::rootWritesNothingWhereTheUserMayNot_data()
{
    QTest::addColumn<bool>("replacedWhenMade");
    QTest::addColumn<bool>("fileLinked"); // the options file, not the folder, is the link
    QTest::newRow("options folder a link to a folder only root may write") << false << false;
    QTest::newRow("options folder made, then replaced by such a link at once") << true << false;
    QTest::newRow("options file a link to a file only root may write") << false << true;
}

void tst_printer_options_file::rootWritesNothingWhereTheUserMayNot()
{
    // Run as root with a user's HOME, the object does in that home only what the user could: a link the user puts
    // in place of the options folder, before the object comes or right after it made the folder, or in place of
    // the options file, leads it nowhere the user may not write; what is behind it stays as it was.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(bool, replacedWhenMade);
    QFETCH(bool, fileLinked);
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    const QTemporaryDir rootOnly(cups_.homePath() + QStringLiteral("/../root-only-XXXXXX"));
    QVERIFY(rootOnly.isValid());
    QVERIFY(QFile::setPermissions(rootOnly.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    const QByteArray folder = QFile::encodeName(cups_.homePath() + QStringLiteral("/.cups"));
    const QByteArray target = QFile::encodeName(rootOnly.path());
    const QString rootsFile = rootOnly.path() + QStringLiteral("/lpoptions");
    if (fileLinked) {
        QFile file(rootsFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Default root_only\n") > 0);
        file.close();
        QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), kNobody, kNogroup) == 0);
        QVERIFY(QFile::link(rootsFile, cups_.userOptionsPath()));
    } else if (!replacedWhenMade) {
        QVERIFY(::symlink(target.constData(), folder.constData()) == 0);
    }
    const QString before = ownership(rootOnly.path());

    bool replaced = false;
    const auto call = TracedCall::run(
        QStringLiteral(FM_PRINTER_CALL), {QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")},
        [&](const TracedCall::Stop &stop) {
            const bool made = !stop.entry && stop.result == 0
                && (stop.number == SYS_mkdir || stop.number == SYS_mkdirat);
            if (replacedWhenMade && !replaced && made
                && TracedCall::textAt(stop.pid, stop.arguments[stop.number == SYS_mkdirat ? 1 : 0]).endsWith(".cups"))
                replaced = ::rmdir(folder.constData()) == 0 && ::symlink(target.constData(), folder.constData()) == 0;
            return TracedCall::Next::GoOn;
        });
    if (!call.ran)
        QSKIP("the system lets no program be traced here");
    QCOMPARE(replaced, replacedWhenMade);
    QCOMPARE(call.output.trimmed(), QByteArray("-1"));
    QCOMPARE(ownership(rootOnly.path()), before);
    QCOMPARE(QDir(rootOnly.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             fileLinked ? QStringList{QStringLiteral("lpoptions")} : QStringList());
    if (fileLinked) {
        QFile file(rootsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Default root_only\n"));
    }
}

void tst_printer_options_file::filesOfTheUsersGroupTakeAChange_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("byRoot"); // root with the user's HOME; else the user

    // As a user's file is after `sudo chown $USER ~/.cups/lpoptions`, and root's file shared through a group:
    // the user may write it, and cannot give a file of their own its group.
    QTest::newRow("the user's file of group root, changed by the user") << uint(kNobody) << 0u << 0644u << false;
    QTest::newRow("root's file the user's group may write, changed by the user")
        << 0u << uint(kNogroup) << 0664u << false;
    QTest::newRow("the user's file of group root, changed by root") << uint(kNobody) << 0u << 0644u << true;
    QTest::newRow("root's file the user's group may write, changed by root") << 0u << uint(kNogroup) << 0664u << true;
}

void tst_printer_options_file::filesOfTheUsersGroupTakeAChange()
{
    // A file the user may write takes the user's change, as the lpoptions tool writes it, and keeps its owner,
    // group and mode.
    if (::geteuid() != 0)
        QSKIP("needs root to set the files up");
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    QFETCH(bool, byRoot);
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const QByteArray file = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::chown(folder.constData(), kNobody, kNogroup) == 0 && ::chmod(folder.constData(), 0700) == 0);
    QVERIFY(::chown(file.constData(), owner, group) == 0 && ::chmod(file.constData(), mode) == 0);
    const QString before = ownership(cups_.userOptionsPath());

    QCOMPARE(callResult({QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, !byRoot), QStringLiteral("1"));
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo copies=2 media=iso_a4_210x297mm\n"));
    QCOMPARE(ownership(cups_.userOptionsPath()), before);
}

void tst_printer_options_file::rootLeavesWhatIsBehindAUsersLink_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<bool>("inAStickyFolder"); // the user's link lies in a sticky folder that others may write
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("changed"); // the options file that takes the change, in the test's folder
    QTest::addColumn<uint>("owner");      // the owner it keeps

    QTest::newRow("sticky HOME, the user's .cups a link to a folder only root may write")
        << Planted::StickyLinkToRootOnly << true << "-1" << QString() << 0u;
    QTest::newRow("sticky HOME, the user's .cups a link to root's options folder")
        << Planted::StickyLinkToRootsOptions << true << "-1" << QString() << 0u;
    QTest::newRow("HOME in the user's home swapped for a link to a sticky folder with such a .cups")
        << Planted::SwappedHome << true << "-1" << QString() << 0u;
    QTest::newRow("HOME the user's link to root's home") << Planted::HomeALink << false << "-1" << QString() << 0u;
    QTest::newRow("HOME root's own home") << Planted::Nothing << false << "1"
                                          << "root/.cups/lpoptions" << 0u;
    QTest::newRow("HOME the user's link to another user's home, whose .cups is that user's link")
        << Planted::ThroughAnothersLink << false << "-1" << QString() << 0u;
    QTest::newRow("the user's HOME, .cups the user's link to a folder of the user's")
        << Planted::UsersOwnLink << false << "1"
        << "user/dotfiles/lpoptions" << uint(kNobody);
}

void tst_printer_options_file::rootLeavesWhatIsBehindAUsersLink()
{
    // Run as root with a HOME that a user's link leads through, the object reaches what is behind the link as
    // that user or not at all: nothing of root's is made or changed. With root's own HOME it changes root's own
    // options, and a user's link to the user's own folder leads the user's change there.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(Planted, planted);
    QFETCH(bool, inAStickyFolder);
    QFETCH(QString, changed);
    QFETCH(uint, owner);
    if (inAStickyFolder && kernelProtectsLinks())
        QSKIP("shows the fault only at fs.protected_symlinks 0: at 1 the kernel itself refuses to follow a user's "
              "link in a sticky folder");
    const QTemporaryDir place(cups_.homePath() + QStringLiteral("/../links-XXXXXX"));
    QVERIFY(place.isValid() && ::chmod(QFile::encodeName(place.path()).constData(), 0755) == 0);
    const auto in = [&place](const QString &name) { return place.path() + QLatin1Char('/') + name; };
    const auto folder = [&in](const QString &name, mode_t mode, uid_t owner) {
        const QByteArray path = QFile::encodeName(in(name));
        return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0
            && ::chown(path.constData(), owner, owner == 0 ? 0 : kNogroup) == 0;
    };
    // Root's home with root's options, a folder only root may write (as /etc/sudoers.d), a sticky folder all may
    // write (as /tmp), and the user's home with a folder of the user's dotfiles.
    QVERIFY(folder("root", 0700, 0) && folder("root/.cups", 0700, 0) && folder("root-only", 0755, 0)
            && folder("shared", 01777, 0) && folder("user", 0755, kNobody) && folder("user/dotfiles", 0700, kNobody));
    QFile rootsOptions(in("root/.cups/lpoptions"));
    QVERIFY(rootsOptions.open(QIODevice::WriteOnly) && rootsOptions.write("Dest fm_photo copies=2\n") > 0);
    rootsOptions.close();
    const auto linkOf = [&in](uid_t owner, const QString &target, const QString &name) {
        const QByteArray path = QFile::encodeName(in(name));
        return ::symlink(QFile::encodeName(in(target)).constData(), path.constData()) == 0
            && ::lchown(path.constData(), owner, owner == kNobody ? kNogroup : kOtherUser) == 0;
    };
    const auto usersLink = [&linkOf](const QString &target, const QString &name) {
        return linkOf(kNobody, target, name);
    };
    QString home = in("shared");
    switch (planted) {
    case Planted::StickyLinkToRootOnly:
        QVERIFY(usersLink("root-only", "shared/.cups"));
        break;
    case Planted::StickyLinkToRootsOptions:
        QVERIFY(usersLink("root/.cups", "shared/.cups"));
        break;
    case Planted::SwappedHome:
        QVERIFY(usersLink("root/.cups", "shared/.cups") && usersLink("shared", "user/work"));
        home = in("user/work");
        break;
    case Planted::HomeALink:
        QVERIFY(usersLink("root", "user/home"));
        home = in("user/home");
        break;
    case Planted::Nothing:
        home = in("root");
        break;
    case Planted::UsersOwnLink:
        QVERIFY(usersLink("user/dotfiles", "user/.cups"));
        home = in("user");
        break;
    case Planted::ThroughAnothersLink:
        // What the other user's own link leads to is the other user's to change, not the user's.
        QVERIFY(folder("other", 0755, kOtherUser) && folder("other/dotfiles", 0700, kOtherUser)
                && linkOf(kOtherUser, "other/dotfiles", "other/.cups") && usersLink("other", "user/home"));
        home = in("user/home");
        break;
    }
    const QStringList rootOnly = holding(in("root-only"));
    const QStringList others = holding(in("other"));
    const QStringList rootsHome = holding(in("root"));

    QTEST(callResult({QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, false, home), "result");
    QCOMPARE(holding(in("root-only")), rootOnly);
    if (!changed.startsWith(QLatin1String("root/")))
        QCOMPARE(holding(in("root")), rootsHome);
    QCOMPARE(holding(in("other")), others);
    if (changed.isEmpty())
        return;
    QFile file(in(changed));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("media=iso_a4_210x297mm"), qPrintable(changed));
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(in(changed)).constData(), &status) == 0);
    QCOMPARE(uint(status.st_uid), owner);
}

void tst_printer_options_file::libcupsReadsNothingBehindALinkPutInMeanwhile()
{
    // Run as root with a user's HOME, libcups reads the user's options by their name once the object has found
    // them to be an options file: a link the user puts in the file's place just then leads libcups, too, only
    // where the user may read, and root's own options file behind it is never opened.
    if (::geteuid() != 0)
        QSKIP("needs root");
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
    const QByteArray file = QFile::encodeName(cups_.userOptionsPath());
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    QVERIFY(::chown(folder.constData(), kNobody, kNogroup) == 0 && ::chown(file.constData(), kNobody, kNogroup) == 0);
    const QTemporaryDir rootOnly(cups_.homePath() + QStringLiteral("/../root-only-XXXXXX"));
    QVERIFY(rootOnly.isValid());
    const QString rootsFile = rootOnly.path() + QStringLiteral("/lpoptions");
    QFile roots(rootsFile);
    QVERIFY(roots.open(QIODevice::WriteOnly) && roots.write("Dest fm_photo copies=3\n") > 0);
    roots.close();
    const QString rootsFileReached = QFileInfo(rootsFile).canonicalFilePath();

    // Opened by its name, as libcups opens it (the object itself opens it in its folder's descriptor).
    const auto opensTheOptionsByName = [&file](const TracedCall::Stop &stop) {
        return (stop.number == SYS_openat || stop.number == SYS_open)
            && TracedCall::textAt(stop.pid, stop.arguments[stop.number == SYS_openat ? 1 : 0]) == file;
    };
    bool swapped = false;
    QStringList opened;
    const auto call = TracedCall::run(
        QStringLiteral(FM_PRINTER_CALL), {QStringLiteral("getpaper"), kPhoto}, [&](const TracedCall::Stop &stop) {
            if (stop.entry && !swapped && opensTheOptionsByName(stop))
                swapped = ::unlink(file.constData()) == 0
                    && ::symlink(QFile::encodeName(rootsFile).constData(), file.constData()) == 0
                    && ::lchown(file.constData(), kNobody, kNogroup) == 0;
            if (!stop.entry && stop.result >= 0 && (stop.number == SYS_openat || stop.number == SYS_open))
                opened << TracedCall::fileOf(stop.pid, std::uint64_t(stop.result));
            return TracedCall::Next::GoOn;
        });
    if (!call.ran)
        QSKIP("the system lets no program be traced here");
    QVERIFY2(swapped, "libcups did not open the user's options by their name");
    QVERIFY2(!opened.contains(rootsFileReached), qPrintable(QStringLiteral("root's file opened: ") + rootsFileReached));
}

void tst_printer_options_file::noOptionsFileEndsTheCall_data()
{
    QTest::addColumn<NoOptionsFile>("standing");
    QTest::addColumn<bool>("asTheUser"); // the user's own call; else root's, with a HOME of root's
    QTest::addColumn<QStringList>("call");

    const QStringList change{QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")};
    const QStringList look{QStringLiteral("getpaper"), kPhoto};
    QTest::newRow("a fifo, root's change") << NoOptionsFile::Fifo << false << change;
    QTest::newRow("a fifo, the user's look") << NoOptionsFile::Fifo << true << look;
    QTest::newRow("a device, root's change") << NoOptionsFile::Device << false << change;
    QTest::newRow("a device, the user's look") << NoOptionsFile::Device << true << look;
    QTest::newRow("a link to /dev/zero, root's change") << NoOptionsFile::LinkToZero << false << change;
    QTest::newRow("a link to /dev/zero, the user's look") << NoOptionsFile::LinkToZero << true << look;
    QTest::newRow("a file of 6 GiB, root's change") << NoOptionsFile::Huge << false << change;
    QTest::newRow("a file of 6 GiB, the user's look") << NoOptionsFile::Huge << true << look;
    // A read lease makes a program that opens the file for writing wait until the holder lets go, or for 45 s.
    QTest::newRow("a file another program holds a read lease on, root's change")
        << NoOptionsFile::Leased << false << change;
    QTest::newRow("a file another program holds a read lease on, the user's change")
        << NoOptionsFile::Leased << true << change;
}

void tst_printer_options_file::noOptionsFileEndsTheCall()
{
    // What stands in the options file's place is no options file, or none that can be taken at once: the call
    // ends with its failure within its time, for root and for the user alike.
    if (::geteuid() != 0)
        QSKIP("needs root to set the files up");
    QFETCH(NoOptionsFile, standing);
    QFETCH(bool, asTheUser);
    QFETCH(QStringList, call);
    std::optional<UsersHome> home;
    if (asTheUser) {
        home.emplace(cups_.homePath());
        QVERIFY(home->isValid());
    }
    const uid_t owner = asTheUser ? kNobody : 0;
    const gid_t group = asTheUser ? kNogroup : 0;
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const QByteArray path = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), owner, group) == 0);
    int leased = -1;
    switch (standing) {
    case NoOptionsFile::Fifo:
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        break;
    case NoOptionsFile::Device: // the one /dev/zero is
        if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("the system lets no device be made here");
        break;
    case NoOptionsFile::LinkToZero:
        QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
        break;
    case NoOptionsFile::Huge: {
        QFile file(cups_.userOptionsPath());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Dest fm_photo copies=2\n") > 0);
        QVERIFY(file.resize(qint64(6) << 30)); // sparse: it takes no room
        break;
    }
    case NoOptionsFile::Leased:
        writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
        leased = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(leased >= 0);
        // The holder is told of a program that wants to write by a signal that ends no program.
        if (::fcntl(leased, F_SETSIG, SIGURG) != 0 || ::fcntl(leased, F_SETLEASE, F_RDLCK) != 0) {
            ::close(leased);
            QSKIP("the file system takes no lease here");
        }
        break;
    }
    QVERIFY(::lchown(path.constData(), owner, group) == 0);

    QElapsedTimer clock;
    clock.start();
    const QString result = callResult(call, asTheUser);
    const qint64 elapsed = clock.elapsed();
    if (leased >= 0)
        ::close(leased);
    qInfo("%s: %lld ms", QTest::currentDataTag(), elapsed);
    QCOMPARE(result, QStringLiteral("-1"));
    QVERIFY2(elapsed <= printer::SchedulerBudget::kTime.count() + kAfterTheTimeMs,
             qPrintable(QString::number(elapsed)));
}

void tst_printer_options_file::changeTakesRoomFromItsFirstByte()
{
    // A change takes room in the file from its first changed byte on: the room a file with holes leaves free
    // before it stays free.
    const QByteArray path = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(QDir().mkpath(QFileInfo(cups_.userOptionsPath()).path()));
    const QByteArray head = "# notes\n";
    const QByteArray tail = "\nDest fm_beta copies=2\n";
    constexpr off_t kHole = 512 * 1024;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const bool written = ::pwrite(fd, head.constData(), size_t(head.size()), 0) == head.size()
        && ::pwrite(fd, tail.constData(), size_t(tail.size()), kHole) == tail.size();
    ::close(fd);
    QVERIFY(written);
    struct stat before {};
    QVERIFY(::stat(path.constData(), &before) == 0);

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    struct stat after {};
    QVERIFY(::stat(path.constData(), &after) == 0);
    QCOMPARE(after.st_size,
             off_t(kHole + tail.size() + qsizetype(sizeof "Dest fm_photo media=iso_a4_210x297mm\n") - 1));
    // The new line's block or two, in 512-byte units.
    QVERIFY2(after.st_blocks - before.st_blocks <= 16,
             qPrintable(QStringLiteral("%1 blocks before, %2 after").arg(before.st_blocks).arg(after.st_blocks)));
}

void tst_printer_options_file::tracedProgramWritingMuchEnds()
{
    // A traced program writes more than a pipe holds: what it writes is taken while it runs, and it ends.
    constexpr int kBytes = 200000;
    std::atomic<pid_t> traced{0};
    auto run = std::async(std::launch::async, [&traced] {
        return TracedCall::run(QStringLiteral("/usr/bin/head"),
                               {QStringLiteral("-c"), QString::number(kBytes), QStringLiteral("/dev/zero")},
                               [&traced](const TracedCall::Stop &stop) {
                                   traced = stop.pid;
                                   return TracedCall::Next::GoOn;
                               });
    });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        if (traced > 0)
            ::kill(traced, SIGKILL);
        run.wait();
        QFAIL("the traced program did not end");
    }
    const TracedCall::Outcome outcome = run.get();
    if (!outcome.ran)
        QSKIP("the system lets no program be traced here");
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.output.size(), qsizetype(kBytes));
}

void tst_printer_options_file::killedCopyLeavesNoLockBehind()
{
    // A copy run as root with the user's HOME is killed while it holds the options file: the user's next change
    // goes through.
    if (::geteuid() != 0)
        QSKIP("needs root");
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    QProcess holder;
    startCall(holder, {QStringLiteral("--hold"), QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, false);
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("written\n"));
    holder.kill();
    QVERIFY(holder.waitForFinished(20000));

    QCOMPARE(callResult({QStringLiteral("setpaper"), kBeta, QStringLiteral("11")}, true), QStringLiteral("1"));
    QVERIFY2(optionsOfDestination(kBeta).contains(QStringLiteral("media=iso_a5_148x210mm")), qPrintable(userOptions()));
}

void tst_printer_options_file::changeBesideAWriterThatEmptiedTheFile()
{
    // Another program writes the options file as the lpoptions tool does: it empties the file, and writes it anew
    // a moment later, with the lines it read before and its own change. A change made in that moment meets that
    // write in the same file: once the writer has written, the user's other lines are in effect.
    writeUserOptions(kHandWritten);
    const auto others = [this] {
        return optionsOfDestination(kAlpha) + optionsOfDestination(kBeta)
            + optionsOfDestination(QStringLiteral("fm_alpha/draft"))
            + (cups_.run(QStringLiteral("lpstat"), {QStringLiteral("-d")}) ? cups_.output() : QString());
    };
    const QString before = others();
    QFile writer(cups_.userOptionsPath());
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    const QByteArray written = (kHandWritten + QStringLiteral("Dest fm_raw copies=2\n")).toUtf8();
    QCOMPARE(writer.write(written), qint64(written.size()));
    writer.close();
    QCOMPARE(others(), before);
    QVERIFY2(optionsOfDestination(kRaw).contains(QStringLiteral("copies=2")), qPrintable(userOptions()));
}

void tst_printer_options_file::killedChangeLeavesTheOptionsBeforeOrAfter_data()
{
    QTest::addColumn<QString>("before"); // the user's options file
    QTest::addColumn<QStringList>("call");

    QTest::newRow("longer text") << kHandWritten
                                 << QStringList{QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")};
    QTest::newRow("shorter text") << "Dest fm_beta copies=2\nDest fm_beta media=iso_a4_210x297mm\n" + kHandWritten
                                  << QStringList{QStringLiteral("setpaper"), kBeta, QStringLiteral("11")};
}

void tst_printer_options_file::killedChangeLeavesTheOptionsBeforeOrAfter()
{
    // A copy of the program killed at any moment of its change, before or after each of its writes to the options
    // folder, leaves the options file that libcups reads as the options before the change or after it.
    QFETCH(QString, before);
    QFETCH(QStringList, call);
    writeUserOptions(before);
    const QString readBefore = optionsCupsReads(cups_.homePath());
    QCOMPARE(callResult(call, false), QStringLiteral("1"));
    const QString readAfter = optionsCupsReads(cups_.homePath());
    QVERIFY(!readBefore.isEmpty() && !readAfter.isEmpty() && readAfter != readBefore);

    const QString folder = QFileInfo(QFileInfo(cups_.userOptionsPath()).path()).canonicalFilePath();
    int moments = 0;
    for (int killAt = 1;; ++killAt) {
        writeUserOptions(before);
        int seen = 0;
        const auto run = TracedCall::run(QStringLiteral(FM_PRINTER_CALL), call, [&](const TracedCall::Stop &stop) {
            if (!changesAFileIn(stop, folder))
                return TracedCall::Next::GoOn;
            return ++seen == killAt ? TracedCall::Next::Kill : TracedCall::Next::GoOn;
        });
        if (!run.ran)
            QSKIP("the system lets no program be traced here");
        if (!run.killed)
            break; // every moment has been tried
        const QString read = optionsCupsReads(cups_.homePath());
        QVERIFY2(read == readBefore || read == readAfter,
                 qPrintable(QStringLiteral("killed at %1: %2").arg(killAt).arg(userOptions())));
        ++moments;
    }
    qInfo("%s: killed at %d moments", QTest::currentDataTag(), moments);
    QVERIFY(moments >= 2); // before and after a write at least
}

QTEST_MAIN(tst_printer_options_file)
#include "tst_printer_options_file.moc"
