#include "private_display.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <csignal>

bool PrivateDisplay::start(bool withWindowManager, QString &error)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || (withWindowManager && openbox.isEmpty())) {
        error = QStringLiteral("needs Xvfb and openbox (apt-get install xvfb openbox)");
        return false;
    }
    // The server picks a free display and writes its number on standard output.
    QStringList arguments{QStringLiteral("-displayfd"),
                          QStringLiteral("1"),
                          QStringLiteral("-screen"),
                          QStringLiteral("0"),
                          QStringLiteral("%1x%2x24").arg(screen_.width()).arg(screen_.height()),
                          QStringLiteral("-dpi"),
                          QStringLiteral("96"),
                          QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")};
    if (!resets_)
        arguments << QStringLiteral("-noreset");
    if (!authority_.isEmpty())
        arguments << QStringLiteral("-auth") << authority_;
    server_.start(xvfb, arguments);
    keptServer_ = kept::process(pid_t(server_.processId()), SIGTERM);
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && clock.elapsed() < 10000 && server_.state() != QProcess::NotRunning) {
        server_.waitForReadyRead(200);
        number += server_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server_.readAllStandardError());
        return false;
    }
    if (!home_.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.remove(QStringLiteral("XAUTHORITY"));
    // The XDG folders then lie in the home; the runtime folder must be the user's alone, as this one is.
    env_.insert(QStringLiteral("HOME"), home_.path());
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        env_.remove(QLatin1String(folder));
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // A desktop's UTF-8 locale, whatever the test's: the windows' Chinese titles are set and matched in it.
    env_.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (withWindowManager) {
        wm_.setProcessEnvironment(env_);
        wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm_.start(openbox, {QStringLiteral("--sm-disable")});
        keptWm_ = kept::process(pid_t(wm_.processId()), SIGTERM);
        if (!wm_.waitForStarted(5000)) {
            error = QStringLiteral("openbox did not start");
            return false;
        }
    }
    return true;
}

void PrivateDisplay::stop()
{
    for (QProcess *p : {&wm_, &server_}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
}

int PrivateDisplay::run(const QString &program, const QStringList &arguments, QByteArray *errors) const
{
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(program, arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    if (errors)
        *errors = p.readAllStandardError();
    return p.exitCode();
}

bool PrivateDisplay::shows(const QString &title) const
{
    // xdotool walks the tree of windows: one that a program destroys meanwhile ends the walk with an X error
    // (BadWindow), which says nothing of the title asked for, so the walk is made again. Taken for "not shown",
    // a window already seen would seem to be gone for a moment.
    constexpr int kWalks = 10;
    for (int walk = 0; walk < kWalks; ++walk) {
        QByteArray errors;
        const int found = run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, &errors);
        if (found == 0)
            return true;
        if (!errors.contains("X Error"))
            return false;
    }
    return false;
}
