// The program's one line before Qt when it has no display to use: none named, one nobody answers on, one
// that refuses the connection (a private Xvfb display that wants a cookie), also where QT_QPA_PLATFORM
// names xcb; nothing to say where a display accepts or another platform was chosen. Nothing else reaches
// standard error meanwhile.
#include "private_display.h"
#include "runtime/graphical_session.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xauth.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// An authority file with one cookie for any display of any host.
bool writeCookie(const QString &path)
{
    quint32 cookie[4];
    QRandomGenerator::system()->fillRange(cookie);
    char name[] = "MIT-MAGIC-COOKIE-1";
    Xauth entry{};
    entry.family = FamilyWild;
    entry.name_length = sizeof name - 1;
    entry.name = name;
    entry.data_length = sizeof cookie;
    entry.data = reinterpret_cast<char *>(cookie);
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    const bool written = XauWriteAuth(file, &entry) == 1;
    return std::fclose(file) == 0 && written;
}

// What the call writes on standard error, caught in a file.
std::string standardErrorOf(const std::function<void()> &call, const QString &file)
{
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int caught = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(caught, STDERR_FILENO);
    ::close(caught);
    call();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? written.readAll().toStdString() : std::string("(not caught)");
}

} // namespace

class TestGraphicalSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(writeCookie(dir_.filePath(QStringLiteral("server"))));
        QVERIFY(writeCookie(dir_.filePath(QStringLiteral("other"))));
        // The server lets in only clients with its cookie.
        server_.emplace(QSize(1600, 1000), dir_.filePath(QStringLiteral("server")));
        QString error;
        QVERIFY2(server_->start(false, error), qPrintable(error));
        display_ = server_->name().toLatin1();
    }

    void cleanupTestCase() { server_.reset(); }

    void problem_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("display"); // "private": the test's Xvfb display
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QString>("cookies");  // the authority file in the test's folder
        QTest::addColumn<QString>("expected"); // the line, with PRIVATE for the private display's name

        const QString none = QStringLiteral(
            "fitmarkel needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.");
        const QString refused = QStringLiteral(
            "fitmarkel needs a graphical session: the display PRIVATE that DISPLAY names "
            "refused the connection: ");
        const QString unreached = QStringLiteral(
            "fitmarkel needs a graphical session: the display :none that DISPLAY names "
            "cannot be reached.");
        QTest::newRow("no display at all") << QByteArray() << QByteArray() << QByteArray() << "none" << none;
        QTest::newRow("Wayland without Xwayland") << QByteArray() << QByteArray() << QByteArray("wayland-0") << "none"
                                                  << "fitmarkel needs a graphical session with X11: WAYLAND_DISPLAY is "
                                                     "set, but DISPLAY is not (Xwayland is not running).";
        QTest::newRow("a display nobody answers on")
            << QByteArray() << QByteArray(":none") << QByteArray() << "none" << unreached;
        QTest::newRow("a display that wants a cookie, none given")
            << QByteArray() << QByteArray("private") << QByteArray() << "none"
            << refused + "Authorization required, but no authorization protocol specified.";
        QTest::newRow("a display that wants a cookie, another given")
            << QByteArray() << QByteArray("private") << QByteArray() << "other"
            << refused + "Invalid MIT-MAGIC-COOKIE-1 key.";
        QTest::newRow("a display that takes the cookie given")
            << QByteArray() << QByteArray("private") << QByteArray() << "server" << QString();
        QTest::newRow("xcb chosen, no display at all")
            << QByteArray("xcb") << QByteArray() << QByteArray() << "none" << none;
        QTest::newRow("xcb chosen with an option, a display nobody answers on")
            << QByteArray("xcb:nograb") << QByteArray(":none") << QByteArray() << "none" << unreached;
        QTest::newRow("xcb chosen, a display that refuses")
            << QByteArray("xcb") << QByteArray("private") << QByteArray() << "none"
            << refused + "Authorization required, but no authorization protocol specified.";
        QTest::newRow("offscreen chosen, no display: Qt's to judge")
            << QByteArray("offscreen") << QByteArray() << QByteArray() << "none" << QString();
        QTest::newRow("xcb or else offscreen, no display: Qt's to judge")
            << QByteArray("xcb;offscreen") << QByteArray() << QByteArray() << "none" << QString();
    }

    void problem()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QString, cookies);
        QFETCH(QString, expected);
        const auto set = [](const char *name, const QByteArray &value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("QT_QPA_PLATFORM", platform);
        set("DISPLAY", display == "private" ? display_ : display);
        set("WAYLAND_DISPLAY", wayland);
        qputenv("XAUTHORITY", QFile::encodeName(dir_.filePath(cookies)));
        std::string problem;
        const std::string written = standardErrorOf([&] { problem = rt::graphicalSessionProblem(); },
                                                    dir_.filePath(QStringLiteral("stderr")));
        QCOMPARE(QString::fromStdString(problem),
                 QString(expected).replace(QLatin1String("PRIVATE"), QString::fromLatin1(display_)));
        QCOMPARE(QString::fromStdString(written), QString());
    }

    // A display whose server resets once its last client has gone (as a bare Xvfb does) is held from the
    // check until the program lets go: the server does not reset between the check and Qt's own
    // connection, and a client that comes in between is not turned away. A reset would clear what the
    // root window holds.
    void aUsableDisplayIsHeldUntilReleased()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeCookie(dir.filePath(QStringLiteral("cookie"))));
        PrivateDisplay server(QSize(1600, 1000), dir.filePath(QStringLiteral("cookie")), true);
        QString error;
        QVERIFY2(server.start(false, error), qPrintable(error));
        const QByteArray display = server.name().toLatin1();
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("DISPLAY", display);
        qputenv("XAUTHORITY", QFile::encodeName(dir.filePath(QStringLiteral("cookie"))));

        // Another client marks the root window, and goes once the check has connected.
        xcb_connection_t *marking = xcb_connect(display.constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(marking));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(marking)).data->root;
        xcb_change_property(marking, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, "mark");
        std::free(xcb_get_input_focus_reply(marking, xcb_get_input_focus(marking),
                                            nullptr)); // a round trip: the mark is made
        rt::HeldDisplay held;
        QCOMPARE(QString::fromStdString(rt::graphicalSessionProblem(&held)), QString());
        xcb_disconnect(marking);

        xcb_connection_t *after = xcb_connect(display.constData(), nullptr);
        held.release();
        QVERIFY(!xcb_connection_has_error(after));
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            after, xcb_get_property(after, 0, root, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 4), nullptr);
        const QByteArray mark = reply
            ? QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply))
            : QByteArray();
        std::free(reply);
        xcb_disconnect(after);
        QCOMPARE(mark, QByteArray("mark"));
    }

private:
    QTemporaryDir dir_;
    std::optional<PrivateDisplay> server_;
    QByteArray display_;
};

QTEST_GUILESS_MAIN(TestGraphicalSession)
#include "tst_graphical_session.moc"
