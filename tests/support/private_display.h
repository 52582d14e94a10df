#pragma once
// A private X display for one test: Xvfb on a display number it picks itself, and the openbox window
// manager on it when asked; both stopped by their process ids. What the test starts on the display
// takes environment(): that DISPLAY, Qt's xcb platform, no XAUTHORITY, a home and XDG folders of its own
// (openbox keeps its log there), no session bus and a UTF-8 locale. The server, the window manager and the
// home are handed to the test's keeper (kept.h), so that they go however the test ends.
#include "kept.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

class PrivateDisplay {
public:
    // Where `authority` is given, the server lets in only clients with a cookie of that file. A desktop's
    // server never resets; unless `resets`, neither does this one (a bare one resets once its last client
    // has gone, and turns away a client that comes meanwhile).
    explicit PrivateDisplay(QSize screen = QSize(1600, 1000), QString authority = QString(), bool resets = false)
        : screen_(screen), authority_(std::move(authority)), resets_(resets)
    {
    }
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    bool start(bool withWindowManager, QString &error);
    // Ends the window manager and the X server, as the end of a desktop session ends them.
    void stop();
    QProcessEnvironment environment() const { return env_; }
    // The display's name, as DISPLAY gives it (":N").
    QString name() const { return env_.value(QStringLiteral("DISPLAY")); }
    // Runs a program on the display and waits for it (up to 10 s); its exit code, -1 where it did not end.
    // What it wrote to standard error goes to `errors` where given.
    int run(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr) const;
    // Whether a window whose title is `title` is shown on the display (asked through xdotool).
    bool shows(const QString &title) const;

private:
    QSize screen_;
    QString authority_;
    bool resets_;
    KeptFolder home_;
    QProcess server_;
    QProcess wm_;
    kept::Handover keptServer_;
    kept::Handover keptWm_;
    QProcessEnvironment env_;
};
