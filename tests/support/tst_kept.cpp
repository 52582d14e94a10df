// The suite's own servers and folders, and a shell script's processes and folders, made in a process of their own
// that is then interrupted (Ctrl+C: SIGINT to its process group), terminated, hung up or killed while its server is
// frozen: nothing of them is left behind, neither a process nor a folder. Interrupted, terminated or hung up, the
// process has ended them before it ends itself, by its signal; killed, its keeper's watcher ends them afterwards.
// This test adopts every process that the helper leaves behind (it is their subreaper), so that it sees each one,
// its watcher included.

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A shell script of the suite's: a folder, a process it froze, and a process in a session of its own, which only the
// script's mark makes the script's (as a desktop launch detaches one), ready once it carries it.
const char kShellScript[] = R"script(source "$1"
folder="$(kept_folder)" && : >"$folder/file"
sleep 600 &
kill -STOP "$!"
setsid sleep 600 &
for _ in $(seq 1 500); do grep -qz "^FM_KEPT_$$_" "/proc/$!/environ" && break; sleep 0.01; done
echo ready
wait
)script";

// What is in a folder, by name.
QStringList contentOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The children of this process that have not ended ("pid name state"), once those that have are reaped.
QStringList livingChildren()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
    QStringList children;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : list.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            // "pid (name) state ...", the name in parentheses as the kernel gives it.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            const qsizetype name = text.lastIndexOf(')');
            if (name > 0 && text.size() > name + 2)
                children << QString::fromLocal8Bit(text.left(name + 3));
        }
    }
    return children;
}

} // namespace

class TestKept : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void cleanup();
    void nothingLeftBehind_data();
    void nothingLeftBehind();

private:
    pid_t spawnHelper(const QStringList &command, const QString &tmp, int &output);
};

void TestKept::nothingLeftBehind_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("wholeGroup"); // as the terminal sends Ctrl+C, or to the process alone

    const QStringList postgresql{QStringLiteral(KEPT_HELPER), QStringLiteral("postgresql")};
    const QStringList display{QStringLiteral(KEPT_HELPER), QStringLiteral("display")};
    const QStringList shell{QStringLiteral(FM_KEEPER_PROGRAM),
                            QStringLiteral("run"),
                            QStringLiteral("bash"),
                            QStringLiteral("-c"),
                            QLatin1String(kShellScript),
                            QStringLiteral("kept-shell"),
                            QStringLiteral(FM_KEEPER_SCRIPT)};
    QTest::newRow("PostgreSQL frozen, Ctrl+C") << postgresql << SIGINT << true;
    QTest::newRow("PostgreSQL frozen, SIGTERM to the test") << postgresql << SIGTERM << false;
    QTest::newRow("PostgreSQL frozen, SIGHUP to the test") << postgresql << SIGHUP << false;
    QTest::newRow("PostgreSQL frozen, SIGKILL to the test: the watcher ends it") << postgresql << SIGKILL << false;
    QTest::newRow("display and window manager, Ctrl+C") << display << SIGINT << true;
    QTest::newRow("display and window manager, SIGKILL to the test") << display << SIGKILL << false;
    QTest::newRow("shell script, Ctrl+C") << shell << SIGINT << true;
    QTest::newRow("shell script, SIGKILL to the script") << shell << SIGKILL << false;
}

void TestKept::nothingLeftBehind()
{
    QFETCH(QStringList, command);
    QFETCH(int, signal);
    QFETCH(bool, wholeGroup);
    // The helper's temporary folder, open to the users its servers run as.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QCOMPARE(::chmod(QFile::encodeName(tmp.path()).constData(), 01777), 0);
    int output = -1;
    const pid_t helper = spawnHelper(command, tmp.path(), output);
    QVERIFY2(helper > 0, "the helper did not start");

    QByteArray said;
    pollfd ready{output, POLLIN, 0};
    QDeadlineTimer deadline(60000);
    while (!said.contains('\n') && !deadline.hasExpired() && ::poll(&ready, 1, int(deadline.remainingTime())) > 0) {
        char buffer[256];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        said.append(buffer, got);
    }
    ::close(output);
    QCOMPARE(said, QByteArray("ready\n"));
    QVERIFY(!contentOf(tmp.path()).isEmpty());

    QCOMPARE(::kill(wholeGroup ? -helper : helper, signal), 0);
    int status = 0;
    bool ended = false;
    QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(helper, &status, WNOHANG) == helper), 30000);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal, qPrintable(QStringLiteral("status %1").arg(status)));
    if (signal != SIGKILL)
        QVERIFY2(contentOf(tmp.path()).isEmpty(),
                 qPrintable(QStringLiteral("it ended before its folders were removed: ")
                            + contentOf(tmp.path()).join(QLatin1Char(' '))));
    QTRY_VERIFY2_WITH_TIMEOUT(
        livingChildren().isEmpty(),
        qPrintable(QStringLiteral("left running: ") + livingChildren().join(QStringLiteral(", "))), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(
        contentOf(tmp.path()).isEmpty(),
        qPrintable(QStringLiteral("left in its folder: ") + contentOf(tmp.path()).join(QLatin1Char(' '))), 30000);
}

void TestKept::cleanup()
{
    // What a failed row left: killed (a frozen one too) and reaped, so that the next row starts without it.
    QDeadlineTimer deadline(20000);
    for (QStringList left = livingChildren(); !left.isEmpty() && !deadline.hasExpired(); left = livingChildren()) {
        for (const QString &child : left) {
            const pid_t pid = child.section(QLatin1Char(' '), 0, 0).toInt();
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
        }
        QThread::msleep(50);
    }
}

// Starts the helper in a process group of its own, with the signals' default actions, the temporary folder given and
// its output on a pipe.
pid_t TestKept::spawnHelper(const QStringList &command, const QString &tmp, int &output)
{
    std::vector<QByteArray> texts;
    for (const QString &word : command)
        texts.push_back(word.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    std::vector<QByteArray> variables;
    for (const QString &variable : environment.toStringList())
        variables.push_back(variable.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    ::sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaddset(&defaults, signal);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    output = pipe[0];
    return pid;
}

QTEST_GUILESS_MAIN(TestKept)
#include "tst_kept.moc"
