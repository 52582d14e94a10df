// The program's display goes while it runs (the desktop session ends, the X server is restarted or
// dies): Qt ends the program with status 1, and it ends so, without a signal, whichever window is open.
// The real program on a private Xvfb display and a data source of the test's own.
#include "private_display.h"
#include "test_data_source.h"

#include <QProcess>
#include <QtTest>
#include <csignal>

class TestDisplayLoss : public QObject {
    Q_OBJECT
private slots:
    void displayGoneEndsTheRun_data()
    {
        QTest::addColumn<bool>("brokenPipe");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("at the start window") << false << false;
        QTest::newRow("in the frame after the login") << false << true;
        // A write to the display as it goes raises SIGPIPE before Qt has seen the connection break.
        QTest::newRow("a broken pipe, then the login") << true << true;
    }

    void displayGoneEndsTheRun()
    {
        QFETCH(bool, brokenPipe);
        QFETCH(bool, loggedIn);
        TestDataSource source;
        QVERIFY2(source.isValid(), qPrintable(source.error()));
        PrivateDisplay display;
        QString error;
        QVERIFY2(display.start(false, error), qPrintable(error));

        QProcess program;
        program.setProcessEnvironment(display.environment());
        program.start(QStringLiteral(FM_PROGRAM), QStringList());
        QVERIFY2(program.waitForStarted(5000), qPrintable(program.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(display.shows(QStringLiteral("登录管理系统")), 20000);
        if (brokenPipe)
            QCOMPARE(::kill(pid_t(program.processId()), SIGPIPE), 0);
        if (loggedIn) {
            QCOMPARE(display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+l")}), 0);
            QTRY_VERIFY_WITH_TIMEOUT(display.shows(QStringLiteral("CorvanelFitmarkel")), 10000);
        }
        QCOMPARE(program.state(), QProcess::Running);

        display.stop();
        QVERIFY(program.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("ended by a signal, %1: %2").arg(program.exitCode()).arg(said)));
        QCOMPARE(program.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDisplayLoss)
#include "tst_display_loss.moc"
