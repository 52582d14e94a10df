// One call of the printer object in a process of its own, for the printer tests of programs that change options
// at once, of a user environment without HOME, of a copy run by another user or stopped part way:
//
//   printer_call [--account-home DIR | --home DIR] [--wait] [--hold] setpaper NAME NUMBER
//   printer_call [--account-home DIR | --home DIR] [--wait] [--hold] setorientation NAME VALUE
//   printer_call [--account-home DIR | --home DIR] [--wait] getpaper NAME
//   printer_call [--account-home DIR | --home DIR] look NAME
//   printer_call [--account-home DIR | --home DIR] every NAME
//
// look: every operation that reads, on the printer NAME where it takes one, each result on a line of its own
// ("of_getstatus=0"). every: those, then every operation that changes (NAME's paper to A4, its orientation to
// landscape, NAME the default) and both dialogs, and last how many dialogs were shown; a dialog shown is cancelled
// at once.
// --account-home: HOME unset, and DIR mounted over the account's home in a mount namespace of the process's own
// (it needs root), so that nothing outside the process sees it.
// --home: HOME set to DIR.
// --wait: prints "ready" and makes the call once a line arrives on standard input.
// --hold: once the user's options file is written, before the change is read back, prints "written" and goes on
// once a line arrives on standard input.
// Prints the call's result. Exits 0 once the call is made, 2 on wrong use, 3 when the environment cannot be made.

#include "printer/cups_platform.h"
#include "printer/n_printer.h"

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitEnvironment = 3;

class HoldingPlatform : public printer::CupsPlatform {
protected:
    void userOptionsWritten() override
    {
        std::puts("written");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            std::exit(kExitUsage);
    }
};

bool homeFromAccount(const char *folder)
{
    const passwd *account = ::getpwuid(::getuid());
    if (!account || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount(folder, account->pw_dir, nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "no private account home (%s); it needs root\n", std::strerror(errno));
        return false;
    }
    return ::unsetenv("HOME") == 0;
}

void print(const char *operation, const QString &result) { std::printf("%s=%s\n", operation, qPrintable(result)); }

QString paperOf(int result, int paper, int width, int length)
{
    return result == 1 ? QStringLiteral("1 %1 %2x%3").arg(paper).arg(width).arg(length) : QString::number(result);
}

// Every operation that reads, on the printer where it takes one.
void look(printer::n_printer &object, const QString &name)
{
    QStringList list;
    const int count = object.of_getprinterlist(list);
    print("of_getprinterlist",
          count < 0 ? QString::number(count) : QStringLiteral("%1 %2").arg(count).arg(list.join(QLatin1Char(','))));
    print("of_direct", QString::number(object.of_direct(name, QString())));
    QVariant orientation;
    int paper = 0, width = 0, length = 0;
    const int read = object.of_printer(name, 7, orientation, paper, width, length);
    print("of_printer 7", read == 1 ? QStringLiteral("1 %1").arg(orientation.toUInt()) : QString::number(read));
    print("of_getdrivername", object.of_getdrivername(name));
    print("of_getportname", object.of_getportname(name));
    print("of_getattribute", QString::number(object.of_getattribute(name)));
    print("of_getstatus", QString::number(object.of_getstatus(name)));
    const int result = object.of_getpapersize(name, paper, width, length);
    print("of_getpapersize", paperOf(result, paper, width, length));
    print("of_getpbprinter", object.of_getpbprinter());
}

// Every operation that changes, and both dialogs.
void change(printer::n_printer &object, const QString &name)
{
    print("of_setpapersize", QString::number(object.of_setpapersize(name, printer::n_printer::dmpaper_a4, 0, 0)));
    QVariant landscape(printer::n_printer::dmorient_landscape);
    int paper = 0, width = 0, length = 0;
    print("of_printer 103", QString::number(object.of_printer(name, 103, landscape, paper, width, length)));
    print("of_setdefault", QString::number(object.of_setdefault(name)));
    print("of_printsetup", QString::number(object.of_printsetup(nullptr)));
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    print("of_pagesetup", QString::number(object.of_pagesetup(nullptr, left, right, top, bottom)));
}

// Counts the dialogs shown, and cancels each at once: the call never waits for a user.
class DialogCanceller : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && event->type() == QEvent::Show) {
            ++shown;
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    int at = 1;
    const char *accountHome = nullptr;
    const char *home = nullptr;
    bool wait = false;
    bool hold = false;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        if (std::strcmp(argv[at], "--account-home") == 0 && at + 1 < argc)
            accountHome = argv[++at];
        else if (std::strcmp(argv[at], "--home") == 0 && at + 1 < argc)
            home = argv[++at];
        else if (std::strcmp(argv[at], "--wait") == 0)
            wait = true;
        else if (std::strcmp(argv[at], "--hold") == 0)
            hold = true;
        else
            return kExitUsage;
    }
    if (argc - at < 2)
        return kExitUsage;
    const std::string command = argv[at];
    const QString name = QString::fromLocal8Bit(argv[at + 1]);
    const bool reads = command == "getpaper" || command == "look" || command == "every";
    if (argc - at != (reads ? 2 : 3) || (!reads && command != "setpaper" && command != "setorientation"))
        return kExitUsage;
    const int value = reads ? 0 : std::atoi(argv[at + 2]);
    // Before libcups is first used: it takes the home once.
    if (accountHome && !homeFromAccount(accountHome))
        return kExitEnvironment;
    if (home && ::setenv("HOME", home, 1) != 0)
        return kExitEnvironment;

    int one = 1;
    // The dialogs need widgets.
    const std::unique_ptr<QCoreApplication> application(command == "every" ? new QApplication(one, argv)
                                                                           : new QCoreApplication(one, argv));
    if (wait) {
        std::puts("ready");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return kExitUsage;
    }
    HoldingPlatform holding;
    printer::n_printer object(hold ? holding : printer::systemPlatform());
    if (command == "look") {
        look(object, name);
        return 0;
    }
    if (command == "every") {
        DialogCanceller canceller;
        application->installEventFilter(&canceller);
        look(object, name);
        change(object, name);
        std::printf("dialogs shown=%d\n", canceller.shown);
        return 0;
    }
    int result = 0;
    if (command == "getpaper") {
        int paper = 0, width = 0, length = 0;
        result = object.of_getpapersize(name, paper, width, length);
    } else if (command == "setpaper") {
        result = object.of_setpapersize(name, value, 0, 0);
    } else {
        QVariant orientation(value);
        int paper = 0, width = 0, length = 0;
        result = object.of_printer(name, 103, orientation, paper, width, length);
    }
    std::printf("%d\n", result);
    return 0;
}
