#pragma once
// The shell tests' fixture: the program's windows registered over a private data source, sqlca connected
// as the program connects it, and the operator's login. Work windows of other folders are stood in for by
// empty windows registered under their class names, which close as soon as they are shown; every window
// shown is recorded with its parent.
#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QWidget;
class TestDataSource;
class w_main1;

namespace shell_test {

struct Opened {
    QString className;
    QWidget *parent;
};

// Made in initTestCase, gone in cleanupTestCase with every window opened.
class Shell {
public:
    // `made` is told the class of each stand-in made.
    explicit Shell(const std::function<void(const QString &)> &made = {});
    ~Shell();
    Shell(const Shell &) = delete;
    Shell &operator=(const Shell &) = delete;

    // What sqlca's connect gave (0 where it connected).
    long connected() const { return connected_; }
    // The windows shown, in order.
    QList<Opened> opened;

private:
    std::unique_ptr<TestDataSource> data_;
    long connected_;
    QMetaObject::Connection recorder_;
};

w_main1 *frame();
QWidget *startWindow();
// The frame's menu item of that name.
QAction *item(const QString &name);
// Logs in by the start window's login button, opening the start window first where none is open.
void login();

} // namespace shell_test
