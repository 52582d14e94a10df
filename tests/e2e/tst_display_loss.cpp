// The program's display goes while it runs (the desktop session ends, the X server is restarted or
// dies): Qt ends the program with status 1, and it ends so, without a signal, whichever window is open.
// The real program on a private Xvfb display and a data source of the test's own.
#include "private_display.h"
#include "test_data_source.h"

#include <QProcess>
#include <QtTest>

class TestDisplayLoss : public QObject {
    Q_OBJECT
private slots:
    void displayGoneEndsTheRun_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("at the start window") << false;
        QTest::newRow("in the frame after the login") << true;
    }

    void displayGoneEndsTheRun()
    {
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
        if (loggedIn) {
            QCOMPARE(display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+l")}), 0);
            QTRY_VERIFY_WITH_TIMEOUT(display.shows(QStringLiteral("CorvanelFitmarkel")), 10000);
        }
        QCOMPARE(program.state(), QProcess::Running);

        display.stop();
        QVERIFY(program.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(said));
        QCOMPARE(program.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDisplayLoss)
#include "tst_display_loss.moc"
