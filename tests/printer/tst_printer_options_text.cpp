// The user's options file after a change: the lines the change means rewritten, read by CUPS as the lpoptions
// tool's own change, and every other line as it was.

#include "printer_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Changes that the tables make.
Change paperChange(const QString &name, int paper)
{
    return [name, paper](n_printer &o) { return QString::number(o.of_setpapersize(name, paper, 0, 0)); };
}

Change landscapeChange(const QString &name)
{
    return [name](n_printer &o) {
        QVariant landscape(2);
        int unused = 0;
        return QString::number(o.of_printer(name, 103, landscape, unused, unused, unused));
    };
}

Change defaultChange(const QString &name)
{
    return [name](n_printer &o) { return QString::number(o.of_setdefault(name)); };
}

} // namespace

using Interpose = std::function<void()>;
Q_DECLARE_METATYPE(Interpose)

class tst_printer_options_text : public PrinterTestCase {
    Q_OBJECT

private slots:
    void optionsFileAsTheToolWritesIt_data();
    void optionsFileAsTheToolWritesIt();
    void linesAfterAChange_data();
    void linesAfterAChange();
    void instancesKeepTheirSettings_data();
    void instancesKeepTheirSettings();
    void failedReadBackKeepsWhatOthersWrote_data();
    void failedReadBackKeepsWhatOthersWrote();
};

void tst_printer_options_text::optionsFileAsTheToolWritesIt_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("tool"); // the same change by the lpoptions tool

    QTest::newRow("paper") << Change([](n_printer &o) { return QString::number(o.of_setpapersize(kBeta, 11, 0, 0)); })
                           << QStringList{"-p", "fm_beta", "-o", "media=iso_a5_148x210mm"};
    QTest::newRow("user size") << Change([](n_printer &o) {
        return QString::number(o.of_setpapersize(kAlpha, 256, 1500, 2000));
    }) << QStringList{"-p", "fm_alpha", "-o", "media=custom_150x200mm_150x200mm"};
    QTest::newRow("orientation") << Change([](n_printer &o) {
        QVariant landscape(2);
        int unused = 0;
        return QString::number(o.of_printer(kAlpha, 103, landscape, unused, unused, unused));
    }) << QStringList{"-p", "fm_alpha", "-o", "orientation-requested=4"};
    QTest::newRow("default printer") << Change([](n_printer &o) { return QString::number(o.of_setdefault(kPhoto)); })
                                     << QStringList{"-d", "fm_photo"};
    QTest::newRow("paper of a name in capitals")
        << Change([](n_printer &o) { return QString::number(o.of_setpapersize(QStringLiteral("FM_ALPHA"), 1, 0, 0)); })
        << QStringList{"-p", "fm_alpha", "-o", "media=na_letter_8.5x11in"};
    QTest::newRow("default printer in capitals")
        << Change([](n_printer &o) { return QString::number(o.of_setdefault(QStringLiteral("FM_BETA"))); })
        << QStringList{"-d", "fm_beta"};
}

void tst_printer_options_text::optionsFileAsTheToolWritesIt()
{
    // What CUPS reads for the printers from the file after a change is what it reads after the same change by the
    // tool (which writes every line anew, where the object changes only the printer's own). The instance keeps
    // what it had, where the tool gives it the paper or orientation of its queue that it did not have.
    QFETCH(Change, change);
    QFETCH(QStringList, tool);
    const QTemporaryDir toolHome(cups_.homePath() + QStringLiteral("/../tool-XXXXXX"));
    const QString toolOptions = toolHome.path() + QStringLiteral("/.cups/lpoptions");
    QVERIFY(toolHome.isValid() && QDir().mkpath(QFileInfo(toolOptions).path()));
    writeUserOptions(kHandWritten);
    QVERIFY(QFile::copy(cups_.userOptionsPath(), toolOptions));
    const QString instance = optionsOfDestination(QStringLiteral("fm_alpha/draft"));
    QVERIFY2(!instance.isEmpty(), qPrintable(cups_.error()));

    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), tool, toolHome.path()), qPrintable(cups_.error()));

    const QString read = optionsCupsReads(cups_.homePath());
    QVERIFY2(!read.isEmpty(), qPrintable(cups_.error()));
    QCOMPARE(read, optionsCupsReads(toolHome.path()));
    QVERIFY(userOptions() != kHandWritten);
    QCOMPARE(optionsOfDestination(QStringLiteral("fm_alpha/draft")), instance);
}

void tst_printer_options_text::linesAfterAChange_data()
{
    QTest::addColumn<QString>("before"); // the user's options file
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("after");

    const Change photoA4 = paperChange(kPhoto, 9);
    const Change betaA5 = paperChange(kBeta, 11);
    const Change betaDefault = defaultChange(kBeta);
    const QString photoLine = QStringLiteral("Dest fm_photo media=iso_a4_210x297mm\n");

    // A queue of another server, or a temporary one, that the scheduler does not list now keeps its lines for
    // when it is there again.
    QTest::newRow("Default line of a queue not listed") << "Default fm_gone media=A4\n"
                                                        << photoA4 << "Default fm_gone media=A4\n" + photoLine;
    QTest::newRow("options of a queue not listed and of its instance")
        << "Dest fm_gone copies=2\nDest fm_gone/draft copies=3\n"
        << photoA4 << "Dest fm_gone copies=2\nDest fm_gone/draft copies=3\n" + photoLine;
    QTest::newRow("Default line of a queue not listed, another made the default")
        << "Default fm_gone media=A4\n"
        << betaDefault << "Dest fm_gone media=A4\nDefault fm_beta\n";
    QTest::newRow("comments, blank lines and spacing of other printers")
        << kHandWritten << photoA4 << kHandWritten + photoLine;
    QTest::newRow("the changed printer's line alone changes")
        << kHandWritten << betaA5
        << "# kept by hand\n\nDefault fm_alpha sides=two-sided-long-edge\n"
           "Dest fm_beta job-sheets=none,none media=iso_a5_148x210mm print-quality=5\n"
           "Dest fm_alpha/draft print-quality=3 job-name=\"a \\\"b\\\"\"\n";

    // The changed printer's lines become one that holds what they all held, with the change.
    QTest::newRow("two Dest lines of the printer") << "Dest fm_beta copies=2\nDest fm_beta media=iso_a4_210x297mm\n"
                                                   << betaA5 << "Dest fm_beta copies=2 media=iso_a5_148x210mm\n";
    QTest::newRow("a Default and a Dest line of the printer")
        << "Default fm_beta copies=2\nDest fm_beta sides=two-sided-long-edge\n"
        << betaA5 << "Default fm_beta copies=2 media=iso_a5_148x210mm sides=two-sided-long-edge\n";
    QTest::newRow("two lines, a later value over an earlier one, another printer's line between")
        << "Dest fm_alpha copies=2\nDest fm_beta copies=3\nDest fm_alpha copies=4\n"
        << landscapeChange(kAlpha) << "Dest fm_alpha copies=4 orientation-requested=4\nDest fm_beta copies=3\n";
    QTest::newRow("two lines, made the default") << "Dest fm_beta copies=2\nDest fm_beta media=iso_a4_210x297mm\n"
                                                 << betaDefault << "Default fm_beta copies=2 media=iso_a4_210x297mm\n";

    // Lines stay byte for byte: a line longer than libcups reads at once, and lines that end as on another system.
    const QString longComment = QStringLiteral("# ") + QString(9000, QLatin1Char('x')) + QLatin1Char('\n');
    QTest::newRow("a line of 9000 characters")
        << longComment + "Dest fm_beta copies=2\n"
        << betaA5 << longComment + "Dest fm_beta copies=2 media=iso_a5_148x210mm\n";
    QTest::newRow("lines ended by a carriage return and a line feed")
        << "Dest fm_alpha copies=2\r\nDest fm_beta copies=3\r\n# note\r\n"
        << betaA5 << "Dest fm_alpha copies=2\r\nDest fm_beta copies=3 media=iso_a5_148x210mm\n# note\r\n";
    QTest::newRow("a last line without a line end")
        << "Dest fm_alpha copies=2" << betaA5 << "Dest fm_alpha copies=2\nDest fm_beta media=iso_a5_148x210mm\n";
    QTest::newRow("a last line without a line end, the change before it")
        << "Dest fm_beta copies=3\nDest fm_alpha copies=2" << betaA5
        << "Dest fm_beta copies=3 media=iso_a5_148x210mm\nDest fm_alpha copies=2";
}

void tst_printer_options_text::linesAfterAChange()
{
    // A change rewrites the lines it means to change, and every other line of the file stays as it was.
    QFETCH(QString, before);
    QFETCH(Change, change);
    writeUserOptions(before);
    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QTEST(userOptions(), "after");
}

void tst_printer_options_text::instancesKeepTheirSettings_data()
{
    QTest::addColumn<QString>("before"); // the user's options file, with the instance fm_alpha/x
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("queueAfter"); // the queue's settings after the change

    const Change alphaA5 = paperChange(kAlpha, 11);
    // libcups gives an instance the options of its queue's lines read before the instance's line.
    QTest::newRow("paper the instance inherits") << "Dest fm_alpha media=iso_a4_210x297mm\nDest fm_alpha/x copies=2\n"
                                                 << alphaA5 << "11 1480x2100 portrait one-sided";
    QTest::newRow("paper the instance did not inherit") << "Dest fm_alpha copies=3\nDest fm_alpha/x copies=2\n"
                                                        << alphaA5 << "11 1480x2100 portrait one-sided";
    QTest::newRow("instance read before its queue's line")
        << "Dest fm_alpha/x copies=2\nDest fm_alpha media=iso_a4_210x297mm\n"
        << alphaA5 << "11 1480x2100 portrait one-sided";
    QTest::newRow("instance between two lines of its queue")
        << "Dest fm_alpha media=iso_a4_210x297mm\nDest fm_alpha/x copies=2\nDest fm_alpha copies=3 landscape=no\n"
        << landscapeChange(kAlpha) << "9 2100x2970 landscape one-sided";
}

void tst_printer_options_text::instancesKeepTheirSettings()
{
    // A change of a queue is no change of the user's instances of it: each keeps what CUPS applied to it.
    QFETCH(QString, before);
    QFETCH(Change, change);
    writeUserOptions(before);
    const QString instance = optionsOfDestination(QStringLiteral("fm_alpha/x"));
    QVERIFY2(!instance.isEmpty(), qPrintable(cups_.error()));
    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QTEST(settingsOf(kAlpha), "queueAfter");
    QCOMPARE(optionsOfDestination(QStringLiteral("fm_alpha/x")), instance);
}

void tst_printer_options_text::failedReadBackKeepsWhatOthersWrote_data()
{
    QTest::addColumn<bool>("linked");    // the options file is a link to a file of a dotfiles folder
    QTest::addColumn<QString>("before"); // the user's options file; empty for none
    QTest::addColumn<Change>("change");
    QTest::addColumn<Interpose>("other"); // another program, between the object's write and its read-back
    QTest::addColumn<QString>("after");

    const Change betaA5 = paperChange(kBeta, 11);
    // A line of its own for the queue, read before the object's, so that libcups does not read the change; and a
    // change of another printer.
    const Interpose lineReadFirst = [this] {
        writeOptionsInPlace(QStringLiteral("Dest fm_beta copies=2\n") + userOptions()
                            + QStringLiteral("Dest fm_photo copies=3\n"));
    };
    const Interpose photoLineReadFirst = [this] {
        writeOptionsInPlace(QStringLiteral("Dest fm_photo copies=2\n") + userOptions());
    };
    // The file as a program writes it that read it before the object's change.
    const Interpose changeOverwritten = [this] { writeOptionsInPlace(QStringLiteral("Dest fm_photo copies=3\n")); };
    // The environment names another default from now on: libcups reads back the file as the object wrote it, but
    // not its default.
    const Interpose otherDefaultInEffect = [] { qputenv("LPDEST", "fm_photo"); };
    const QString a4 = QStringLiteral("Dest fm_beta media=iso_a4_210x297mm\n");

    QTest::newRow("another program's lines")
        << false << a4 << betaA5 << lineReadFirst
        << "Dest fm_beta copies=2 media=iso_a4_210x297mm\nDest fm_photo copies=3\n";
    QTest::newRow("another program's file without the change")
        << false << a4 << betaA5 << changeOverwritten << "Dest fm_photo copies=3\n";
    QTest::newRow("link, another program's line")
        << true << QString() << paperChange(kPhoto, 9) << photoLineReadFirst << "Dest fm_photo copies=2\n";
    QTest::newRow("link to a file not yet made")
        << true << QString() << defaultChange(kBeta) << otherDefaultInEffect << QString();
}

void tst_printer_options_text::failedReadBackKeepsWhatOthersWrote()
{
    // The change is taken back where the file still holds it; what another program wrote meanwhile stays, and so
    // does a link.
    QFETCH(bool, linked);
    QFETCH(QString, before);
    QFETCH(Change, change);
    QFETCH(Interpose, other);
    const QString link = cups_.userOptionsPath();
    const QString dotfiles = cups_.homePath() + QStringLiteral("/dotfiles");
    QVERIFY(QDir(dotfiles).removeRecursively() && QDir().mkpath(dotfiles) && QDir().mkpath(QFileInfo(link).path()));
    if (linked)
        QVERIFY(QFile::link(dotfiles + QStringLiteral("/lpoptions"), link));
    if (!before.isEmpty())
        writeUserOptions(before);

    TestPlatform platform;
    platform.optionsWritten = other;
    n_printer object(platform);
    const QString result = change(object);
    qunsetenv("LPDEST");
    QCOMPARE(result, QStringLiteral("-1"));
    QTEST(userOptions(), "after");
    QCOMPARE(QFileInfo(link).isSymLink(), linked);
}

QTEST_MAIN(tst_printer_options_text)
#include "tst_printer_options_text.moc"
