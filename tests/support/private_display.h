#pragma once
// A private X display for one test: Xvfb on a display number it picks itself, and the openbox window
// manager on it when asked; both stopped by their process ids. What the test starts on the display
// takes environment(): that DISPLAY, Qt's xcb platform, no XAUTHORITY, a home and XDG folders of its own
// (openbox keeps its log there), no session bus and a UTF-8 locale.
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

class PrivateDisplay {
public:
    explicit PrivateDisplay(QSize screen = QSize(1600, 1000)) : screen_(screen) {}
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    bool start(bool withWindowManager, QString &error);
    // Ends the window manager and the X server, as the end of a desktop session ends them.
    void stop();
    QProcessEnvironment environment() const { return env_; }
    // Runs a program on the display and waits for it (up to 10 s); its exit code, -1 where it did not end.
    int run(const QString &program, const QStringList &arguments) const;
    // Whether a window whose title is `title` is shown on the display (asked through xdotool).
    bool shows(const QString &title) const;

private:
    QSize screen_;
    QTemporaryDir home_;
    QProcess server_;
    QProcess wm_;
    QProcessEnvironment env_;
};
