// The user's options file as a file: where it is, where root works with it (only where nobody else may change what
// stands on the way to it), what is no options file or none the user may read, and copies of the program changing
// it at once or killed part way.

#include "printer_fixture.h"
#include "traced_call.h"

#include "printer/cups_budget.h"

#include <QDeadlineTimer>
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

// The user whose own calls the tests make (Debian's nobody and nogroup).
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Another user, whose folders and links the tests make with its id (Debian's daemon).
constexpr uid_t kOtherUser = 1;

// The private home, the user nobody's while this lives; root's again afterwards.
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

// What answers a copy gives that refuses every operation (printer_call every): each operation's failure value, and
// no dialog shown.
const QString kRefusedEverywhere = QStringLiteral("of_getprinterlist=-1\n"
                                                  "of_direct=-1\n"
                                                  "of_printer 7=-1\n"
                                                  "of_getdrivername=\n"
                                                  "of_getportname=\n"
                                                  "of_getattribute=-1\n"
                                                  "of_getstatus=-1\n"
                                                  "of_getpapersize=-1\n"
                                                  "of_getpbprinter=\n"
                                                  "of_setpapersize=-1\n"
                                                  "of_printer 103=-1\n"
                                                  "of_setdefault=-1\n"
                                                  "of_printsetup=-1\n"
                                                  "of_pagesetup=-1\n"
                                                  "dialogs shown=0\n");
constexpr int kOperations = 14;

} // namespace

// What stands on the way to the options of a copy run by root.
enum class Planted {
    UsersHome,                // HOME the user's, with the user's options
    StickyHome,               // HOME a sticky folder of root's that all may write, the user's options in it
    GroupHome,                // HOME a folder of root's that its group may write, the user's options in it
    HomeInAUsersFolder,       // HOME root's, with root's options, in a folder of the user's
    StickyLinkToRootOnly,     // HOME a sticky folder of root's, .cups there a user's link to a folder only root writes
    StickyLinkToRootsOptions, // the same, the link to root's own options folder
    SwappedHome,              // HOME a folder in the user's home, swapped for the user's link to such a sticky folder
    HomeALink,                // HOME the user's link to root's home
    UsersLinkInAStickyFolder, // HOME the user's link, in a sticky folder, to root's home
    UsersOwnLink,             // HOME the user's, .cups the user's link to a folder of the user's
    UsersLinkToRootOnly,      // HOME the user's, .cups the user's link to a folder only root writes
    UsersLinkToRootsFile,     // HOME the user's, lpoptions the user's link to a file only root writes
    ThroughAnothersLink,      // HOME the user's link to another user's home, .cups there that user's link
    GroupOptionsFolder,       // HOME root's, its .cups one that its group may write
    OptionsInAUsersFolder,    // HOME root's, lpoptions root's link to the user's options
    Links41,                  // HOME root's home through a chain of 41 of root's links
    LinkLoop,                 // HOME a loop of root's links
    RootsHome,                // HOME root's own home
    Links40,                  // HOME root's home through a chain of 40 of root's links
    RootsLinkInAStickyFolder, // HOME root's link, in a sticky folder, to root's home
};
Q_DECLARE_METATYPE(Planted)

// What stands where the user's options are, which the user may not read.
enum class Unreadable { RootsFolder, RootsFile, LinkLoop, Links41, Links40 };
Q_DECLARE_METATYPE(Unreadable)

// What stands where libcups reads a file of the options folder.
enum class NoOptionsFile { Fifo, Device, LinkToZero, Huge, Leased, ClientFifo };
Q_DECLARE_METATYPE(NoOptionsFile)

class tst_printer_options_file : public PrinterTestCase {
    Q_OBJECT

private slots:
    void defaultLineKeptWithoutHome();
    void programsChangingOptionsAtOnce();
    void fileStaysTheUsersUnderRoot_data();
    void fileStaysTheUsersUnderRoot();
    void filesOfTheUsersGroupTakeAChange_data();
    void filesOfTheUsersGroupTakeAChange();
    void rootWorksOnlyWhereOnlyRootMayChange_data();
    void rootWorksOnlyWhereOnlyRootMayChange();
    void optionsTheUserMayNotReadAreNone_data();
    void optionsTheUserMayNotReadAreNone();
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
    // Run as root with root's own HOME, the object changes an options file there that root gave a user, and leaves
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

void tst_printer_options_file::filesOfTheUsersGroupTakeAChange_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");

    // As a user's file is after `sudo chown $USER ~/.cups/lpoptions`, and root's file shared through a group:
    // the user may write it, and cannot give a file of their own its group.
    QTest::newRow("the user's file of group root, changed by the user") << uint(kNobody) << 0u << 0644u;
    QTest::newRow("root's file the user's group may write, changed by the user") << 0u << uint(kNogroup) << 0664u;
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
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const QByteArray file = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::chown(folder.constData(), kNobody, kNogroup) == 0 && ::chmod(folder.constData(), 0700) == 0);
    QVERIFY(::chown(file.constData(), owner, group) == 0 && ::chmod(file.constData(), mode) == 0);
    const QString before = ownership(cups_.userOptionsPath());

    QCOMPARE(callResult({QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, true), QStringLiteral("1"));
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo copies=2 media=iso_a4_210x297mm\n"));
    QCOMPARE(ownership(cups_.userOptionsPath()), before);
}

void tst_printer_options_file::rootWorksOnlyWhereOnlyRootMayChange_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("why");     // what each refused operation says; empty where the call is made
    QTest::addColumn<QString>("changed"); // the options file that takes the change, in the test's folder

    const QString notRoots = QStringLiteral("is not root's");
    const QString othersWrite = QStringLiteral("others than root may write");
    const QString anothersName = QStringLiteral("another user's, in a folder that others than root may write");
    const QString tooManyLinks = QStringLiteral("more than 40 symbolic links");
    QTest::newRow("the user's HOME") << Planted::UsersHome << notRoots << QString();
    QTest::newRow("a sticky HOME of root's that all may write, the user's .cups in it")
        << Planted::StickyHome << othersWrite << QString();
    QTest::newRow("a HOME of root's that its group may write, the user's .cups in it")
        << Planted::GroupHome << othersWrite << QString();
    QTest::newRow("a HOME of root's in a folder of the user's") << Planted::HomeInAUsersFolder << notRoots << QString();
    QTest::newRow("sticky HOME, the user's .cups a link to a folder only root may write")
        << Planted::StickyLinkToRootOnly << othersWrite << QString();
    QTest::newRow("sticky HOME, the user's .cups a link to root's options folder")
        << Planted::StickyLinkToRootsOptions << othersWrite << QString();
    QTest::newRow("HOME in the user's home swapped for a link to a sticky folder with such a .cups")
        << Planted::SwappedHome << notRoots << QString();
    QTest::newRow("HOME the user's link to root's home") << Planted::HomeALink << notRoots << QString();
    QTest::newRow("HOME the user's link in a sticky folder to root's home")
        << Planted::UsersLinkInAStickyFolder << anothersName << QString();
    QTest::newRow("the user's HOME, .cups the user's link to a folder of the user's")
        << Planted::UsersOwnLink << notRoots << QString();
    QTest::newRow("the user's HOME, .cups the user's link to a folder only root may write")
        << Planted::UsersLinkToRootOnly << notRoots << QString();
    QTest::newRow("the user's HOME, lpoptions the user's link to a file only root may write")
        << Planted::UsersLinkToRootsFile << notRoots << QString();
    QTest::newRow("HOME the user's link to another user's home, whose .cups is that user's link")
        << Planted::ThroughAnothersLink << notRoots << QString();
    QTest::newRow("root's HOME, .cups one that its group may write")
        << Planted::GroupOptionsFolder << othersWrite << QString();
    QTest::newRow("root's HOME, lpoptions root's link to a file in the user's folder")
        << Planted::OptionsInAUsersFolder << notRoots << QString();
    QTest::newRow("HOME root's home through 41 of root's links") << Planted::Links41 << tooManyLinks << QString();
    QTest::newRow("HOME a loop of root's links") << Planted::LinkLoop << tooManyLinks << QString();
    QTest::newRow("HOME root's own home") << Planted::RootsHome << QString() << "root/.cups/lpoptions";
    QTest::newRow("HOME root's home through 40 of root's links")
        << Planted::Links40 << QString() << "root/.cups/lpoptions";
    QTest::newRow("HOME root's link in a sticky folder to root's home")
        << Planted::RootsLinkInAStickyFolder << QString() << "root/.cups/lpoptions";
}

void tst_printer_options_file::rootWorksOnlyWhereOnlyRootMayChange()
{
    // Run as root, the object works only where nobody but root may change a name on the way from / through HOME
    // and its .cups to the files libcups reads there: libcups reads and writes there by name, as root. Anywhere
    // else every operation fails at once, each saying why on standard error: no dialog is shown, nothing under
    // HOME is opened by name, nothing is made or changed. With a HOME of root's own it changes root's options.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(Planted, planted);
    QFETCH(QString, why);
    QFETCH(QString, changed);
    const QTemporaryDir place(cups_.homePath() + QStringLiteral("/../links-XXXXXX"));
    QVERIFY(place.isValid() && ::chmod(QFile::encodeName(place.path()).constData(), 0755) == 0);
    const auto in = [&place](const QString &name) { return place.path() + QLatin1Char('/') + name; };
    const auto folder = [&in](const QString &name, mode_t mode, uid_t owner, gid_t group) {
        const QByteArray path = QFile::encodeName(in(name));
        return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0
            && ::chown(path.constData(), owner, group) == 0;
    };
    const auto file = [&in](const QString &name, const QByteArray &text, uid_t owner, gid_t group) {
        QFile made(in(name));
        return made.open(QIODevice::WriteOnly) && made.write(text) == text.size()
            && ::chown(QFile::encodeName(in(name)).constData(), owner, group) == 0;
    };
    // Options of the user's, in a folder of the user's.
    const auto usersOptions = [&](const QString &name) {
        return folder(name, 0700, kNobody, kNogroup)
            && file(name + QStringLiteral("/lpoptions"), "Dest fm_photo copies=3\n", kNobody, kNogroup);
    };
    // Root's home with root's options, a folder only root may write (as /etc/sudoers.d), a sticky folder all may
    // write (as /tmp), a folder its group may write, a folder of root's links, and the user's home with a folder
    // of the user's dotfiles.
    QVERIFY(folder("root", 0700, 0, 0) && folder("root/.cups", 0700, 0, 0)
            && file("root/.cups/lpoptions", "Dest fm_photo copies=2\n", 0, 0) && folder("root-only", 0755, 0, 0)
            && file("root-only/lpoptions", "Default root_only\n", 0, 0) && folder("shared", 01777, 0, 0)
            && folder("group", 0775, 0, kNogroup) && folder("links", 0755, 0, 0)
            && folder("user", 0755, kNobody, kNogroup) && folder("user/dotfiles", 0700, kNobody, kNogroup)
            && file("user/dotfiles/lpoptions", "Dest fm_photo copies=4\n", kNobody, kNogroup));
    const auto linkOf = [&in](uid_t owner, const QString &target, const QString &name) {
        const QByteArray path = QFile::encodeName(in(name));
        return ::symlink(QFile::encodeName(target.startsWith(QLatin1Char('/')) ? target : in(target)).constData(),
                         path.constData())
            == 0
            && ::lchown(path.constData(), owner, owner == kNobody ? kNogroup : owner) == 0;
    };
    const auto usersLink = [&linkOf](const QString &target, const QString &name) {
        return linkOf(kNobody, target, name);
    };
    // A chain of root's links in their folder, the last leading to root's home.
    const auto chainOf = [&linkOf](int links) {
        bool made = linkOf(0, QStringLiteral("root"), QStringLiteral("links/%1").arg(links));
        for (int link = links - 1; made && link >= 1; --link)
            made = linkOf(0, QStringLiteral("links/%1").arg(link + 1), QStringLiteral("links/%1").arg(link));
        return made;
    };
    QString home;
    switch (planted) {
    case Planted::UsersHome:
        QVERIFY(usersOptions("user/.cups"));
        home = in("user");
        break;
    case Planted::StickyHome:
        QVERIFY(usersOptions("shared/.cups"));
        home = in("shared");
        break;
    case Planted::GroupHome:
        QVERIFY(usersOptions("group/.cups"));
        home = in("group");
        break;
    case Planted::HomeInAUsersFolder:
        QVERIFY(folder("user/home", 0700, 0, 0) && folder("user/home/.cups", 0700, 0, 0)
                && file("user/home/.cups/lpoptions", "Dest fm_photo copies=2\n", 0, 0));
        home = in("user/home");
        break;
    case Planted::StickyLinkToRootOnly:
        QVERIFY(usersLink("root-only", "shared/.cups"));
        home = in("shared");
        break;
    case Planted::StickyLinkToRootsOptions:
        QVERIFY(usersLink("root/.cups", "shared/.cups"));
        home = in("shared");
        break;
    case Planted::SwappedHome:
        QVERIFY(usersLink("root/.cups", "shared/.cups") && usersLink("shared", "user/work"));
        home = in("user/work");
        break;
    case Planted::HomeALink:
        QVERIFY(usersLink("root", "user/home"));
        home = in("user/home");
        break;
    case Planted::UsersLinkInAStickyFolder:
        QVERIFY(usersLink("root", "shared/home"));
        home = in("shared/home");
        break;
    case Planted::UsersOwnLink:
        QVERIFY(usersLink("user/dotfiles", "user/.cups"));
        home = in("user");
        break;
    case Planted::UsersLinkToRootOnly:
        QVERIFY(usersLink("root-only", "user/.cups"));
        home = in("user");
        break;
    case Planted::UsersLinkToRootsFile:
        QVERIFY(folder("user/.cups", 0700, kNobody, kNogroup)
                && usersLink("root-only/lpoptions", "user/.cups/lpoptions"));
        home = in("user");
        break;
    case Planted::ThroughAnothersLink:
        // What the other user's own link leads to is the other user's to change, not the user's.
        QVERIFY(folder("other", 0755, kOtherUser, kOtherUser) && folder("other/dotfiles", 0700, kOtherUser, kOtherUser)
                && linkOf(kOtherUser, "other/dotfiles", "other/.cups") && usersLink("other", "user/home"));
        home = in("user/home");
        break;
    case Planted::GroupOptionsFolder:
        QVERIFY(::chown(QFile::encodeName(in("root/.cups")).constData(), 0, kNogroup) == 0
                && ::chmod(QFile::encodeName(in("root/.cups")).constData(), 0770) == 0);
        home = in("root");
        break;
    case Planted::OptionsInAUsersFolder:
        QVERIFY(QFile::remove(in("root/.cups/lpoptions"))
                && linkOf(0, "user/dotfiles/lpoptions", "root/.cups/lpoptions"));
        home = in("root");
        break;
    case Planted::Links41:
    case Planted::Links40:
        QVERIFY(chainOf(planted == Planted::Links41 ? 41 : 40));
        home = in("links/1");
        break;
    case Planted::LinkLoop:
        QVERIFY(linkOf(0, "links/2", "links/1") && linkOf(0, "links/1", "links/2"));
        home = in("links/1");
        break;
    case Planted::RootsHome:
        home = in("root");
        break;
    case Planted::RootsLinkInAStickyFolder:
        QVERIFY(linkOf(0, "root", "shared/roots"));
        home = in("shared/roots");
        break;
    }
    const QStringList before = holding(place.path());

    if (why.isEmpty()) {
        QCOMPARE(callResult({QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, false, home),
                 QStringLiteral("1"));
        QFile options(in(changed));
        QVERIFY(options.open(QIODevice::ReadOnly));
        QCOMPARE(options.readAll(), QByteArray("Dest fm_photo copies=2 media=iso_a4_210x297mm\n"));
        return;
    }
    // Names under HOME that the copy opened, by the path it gave.
    const QByteArray under = QFile::encodeName(home) + '/';
    QByteArray opening;
    QByteArrayList openedByName;
    const QDeadlineTimer deadline(20000);
    const auto call = TracedCall::run(
        QStringLiteral(FM_PRINTER_CALL), {QStringLiteral("--home"), home, QStringLiteral("every"), kPhoto},
        [&](const TracedCall::Stop &stop) {
            if (deadline.hasExpired())
                return TracedCall::Next::Kill; // a walk that follows links without end
            const int pathAt = stop.number == SYS_open || stop.number == SYS_creat ? 0
                : stop.number == SYS_openat || stop.number == SYS_openat2          ? 1
                                                                                   : -1;
            if (stop.entry)
                opening = pathAt >= 0 ? TracedCall::textAt(stop.pid, stop.arguments[size_t(pathAt)]) : QByteArray();
            else if (stop.result >= 0 && opening.startsWith(under))
                openedByName << opening;
            return TracedCall::Next::GoOn;
        });
    if (!call.ran)
        QSKIP("the system lets no program be traced here");
    QVERIFY2(!call.killed, "the copy did not end");
    QCOMPARE(QString::fromUtf8(call.output), kRefusedEverywhere);
    QVERIFY2(openedByName.isEmpty(), openedByName.join(' ').constData());
    const QStringList said = QString::fromLocal8Bit(call.errors)
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .filter(QStringLiteral("Printer utility run as root"));
    QCOMPARE(said.size(), kOperations);
    for (const QString &line : said)
        QVERIFY2(line.contains(why)
                     && line.endsWith(QStringLiteral(
                         "Run it as the user whose options they are, or with root's own HOME (su -, sudo -H).")),
                 qPrintable(line));
    QCOMPARE(holding(place.path()), before);
}

void tst_printer_options_file::optionsTheUserMayNotReadAreNone_data()
{
    QTest::addColumn<Unreadable>("standing");
    QTest::addColumn<bool>("read"); // the options are read: the lookups show them, and a change takes

    QTest::newRow("~/.cups a folder only root may read, as sudo lpoptions leaves it")
        << Unreadable::RootsFolder << false;
    QTest::newRow("lpoptions a file only root may read") << Unreadable::RootsFile << false;
    QTest::newRow("lpoptions a loop of links") << Unreadable::LinkLoop << false;
    QTest::newRow("lpoptions a chain of 41 links") << Unreadable::Links41 << false;
    QTest::newRow("lpoptions a chain of 40 links") << Unreadable::Links40 << true;
}

void tst_printer_options_file::optionsTheUserMayNotReadAreNone()
{
    // Options the user may not read are none to libcups, which then reads nothing there: every lookup of the user's
    // own answers as for a user without options, and a change fails and writes nothing.
    if (::geteuid() != 0)
        QSKIP("needs root to set the files up");
    QFETCH(Unreadable, standing);
    QFETCH(bool, read);
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    const QStringList look{QStringLiteral("look"), kPhoto};
    const QString withoutOptions = callResult(look, true);
    const QByteArray options = "Default fm_photo\nDest fm_photo media=iso_a5_148x210mm orientation-requested=4\n";
    writeUserOptions(QString::fromUtf8(options));
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const QByteArray path = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::chown(folder.constData(), kNobody, kNogroup) == 0 && ::chmod(folder.constData(), 0700) == 0
            && ::chown(path.constData(), kNobody, kNogroup) == 0);
    const QString withOptions = callResult(look, true);
    QVERIFY2(withOptions != withoutOptions, qPrintable(withOptions));

    // The user's links, one after the other, the last to the options.
    const auto chainOf = [&](int links) {
        const QByteArray real = folder + "/real";
        bool made = ::rename(path.constData(), real.constData()) == 0;
        for (int link = links; made && link >= 1; --link) {
            const QByteArray name = link == 1 ? path : folder + "/link" + QByteArray::number(link);
            const QByteArray target = link == links ? real : folder + "/link" + QByteArray::number(link + 1);
            made = ::symlink(target.constData(), name.constData()) == 0
                && ::lchown(name.constData(), kNobody, kNogroup) == 0;
        }
        return made;
    };
    switch (standing) {
    case Unreadable::RootsFolder:
        QVERIFY(::chown(folder.constData(), 0, 0) == 0 && ::chown(path.constData(), 0, 0) == 0);
        break;
    case Unreadable::RootsFile:
        QVERIFY(::chown(path.constData(), 0, 0) == 0 && ::chmod(path.constData(), 0600) == 0);
        break;
    case Unreadable::LinkLoop: {
        const QByteArray other = folder + "/loop";
        QVERIFY(QFile::remove(cups_.userOptionsPath()) && ::symlink(other.constData(), path.constData()) == 0
                && ::symlink(path.constData(), other.constData()) == 0
                && ::lchown(path.constData(), kNobody, kNogroup) == 0
                && ::lchown(other.constData(), kNobody, kNogroup) == 0);
        break;
    }
    case Unreadable::Links41:
    case Unreadable::Links40:
        QVERIFY(chainOf(standing == Unreadable::Links41 ? 41 : 40));
        break;
    }
    const QStringList before = holding(QFile::decodeName(folder));

    QCOMPARE(callResult(look, true), read ? withOptions : withoutOptions);
    QCOMPARE(callResult({QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, true),
             read ? QStringLiteral("1") : QStringLiteral("-1"));
    if (!read)
        QCOMPARE(holding(QFile::decodeName(folder)), before);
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
    // libcups reads client.conf at its first connection to the scheduler.
    QTest::newRow("a fifo as client.conf, root's change") << NoOptionsFile::ClientFifo << false << change;
    QTest::newRow("a fifo as client.conf, the user's look") << NoOptionsFile::ClientFifo << true << look;
}

void tst_printer_options_file::noOptionsFileEndsTheCall()
{
    // What stands in the place of a file libcups reads there is no options file, or none that can be taken at once:
    // the call ends with its failure within its time, for root and for the user alike.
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
    const QByteArray path = standing == NoOptionsFile::ClientFifo ? folder + "/client.conf"
                                                                  : QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), owner, group) == 0);
    int leased = -1;
    switch (standing) {
    case NoOptionsFile::Fifo:
    case NoOptionsFile::ClientFifo:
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
    // A copy of the user's is killed while it holds the options file: the user's next change goes through.
    if (::geteuid() != 0)
        QSKIP("needs root");
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    QProcess holder;
    startCall(holder, {QStringLiteral("--hold"), QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, true);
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
