// Reading keys from launch tags, and the program file a command line names.
#include "app/tag_command.h"

#include <QtTest>

// Each _data slot fills a table whose rows QtTest runs, one by one, through the slot of the same
// name without the suffix. A failure is reported under the row's name.
class TestTagCommand : public QObject {
    Q_OBJECT
private slots:
    // Each row holds the tag text, the key to look up, the default returned when the key has no
    // value, and the result tagValue must give. The rows cover separators, letter case, repeated
    // keys, empty values and tags that carry no pairs at all.
    void tagValue_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("dflt");
        QTest::addColumn<QString>("expected");

        QTest::newRow("Run of a window tag") << "Run = w_jsq_dx1"
                                             << "Run"
                                             << ""
                                             << "w_jsq_dx1";
        QTest::newRow("OpenType absent gives its default") << "Run = w_jsq_dx1"
                                                           << "OpenType"
                                                           << "Window"
                                                           << "Window";
        QTest::newRow("OpenSheet absent gives its default") << "Run = w_jsq_dx1"
                                                            << "OpenSheet"
                                                            << "True"
                                                            << "True";
        // The value runs up to the semicolon. The blank between program and argument stays inside
        // it, and only the blanks around the '=' are dropped.
        QTest::newRow("command line keeps its inner blank") << "Run = NotePad.exe ReadMe.txt;OpenType=Exe"
                                                            << "Run"
                                                            << ""
                                                            << "NotePad.exe ReadMe.txt";
        // The second pair is found after the ';', so its value "Exe" wins over the default
        // "Window".
        QTest::newRow("second pair after the semicolon") << "Run = NotePad.exe ReadMe.txt;OpenType=Exe"
                                                         << "OpenType"
                                                         << "Window"
                                                         << "Exe";
        // Keys match whatever their letter case, but the returned value keeps the case it has in
        // the tag, here "w_Jsq_Dx1".
        QTest::newRow("key in capitals") << "Run = w_Jsq_Dx1"
                                         << "RUN"
                                         << ""
                                         << "w_Jsq_Dx1";
        QTest::newRow("key in small letters, value keeps its case") << "RUN=W_JSQ_DX1"
                                                                    << "run"
                                                                    << ""
                                                                    << "W_JSQ_DX1";
        // The search stops at the first pair that has an '=', so the later "Run=second" is never
        // reached.
        QTest::newRow("key twice with = gives the first") << "Run=first;Run=second"
                                                          << "Run"
                                                          << ""
                                                          << "first";
        // A key written without '=' does not count as found. The search goes on to the later "Run
        // = w_b".
        QTest::newRow("key without = then with = gives the later") << "Run w_a;Run = w_b"
                                                                   << "Run"
                                                                   << "dflt"
                                                                   << "w_b";
        QTest::newRow("key only without = gives the default") << "Run w_a"
                                                              << "Run"
                                                              << "dflt"
                                                              << "dflt";
        // As this row expects, the key is matched as letters inside a longer key: "Type" finds the
        // value of "OpenType".
        QTest::newRow("letters inside a longer key") << "Run=x;OpenType=Exe"
                                                     << "Type"
                                                     << "Window"
                                                     << "Exe";
        // An '=' followed by nothing, or straight by ';', yields an empty string and not the
        // default, so an empty value and an absent key give different results.
        QTest::newRow("= then nothing is empty, not the default") << "Run ="
                                                                  << "Run"
                                                                  << "dflt"
                                                                  << "";
        QTest::newRow("= then ; is empty, not the default") << "Run=;OpenType=Exe"
                                                            << "Run"
                                                            << "dflt"
                                                            << "";
        // Blanks on both sides of the value are trimmed as well: "   w_xm_dx1   " before the ';'
        // comes back as "w_xm_dx1".
        QTest::newRow("blanks around = and the value") << "Run   =    w_xm_dx1   ;x=1"
                                                       << "Run"
                                                       << ""
                                                       << "w_xm_dx1";
        QTest::newRow("empty tag gives the default") << ""
                                                     << "Run"
                                                     << "dflt"
                                                     << "dflt";
        // A tag of just "!" or "?" is handled like the empty tag and returns the default.
        QTest::newRow("no object (!) gives the default") << "!"
                                                         << "Run"
                                                         << "dflt"
                                                         << "dflt";
        QTest::newRow("no tag value (?) gives the default") << "?"
                                                            << "Run"
                                                            << "dflt"
                                                            << "dflt";
        QTest::newRow("key absent from a tag gives the default") << "OpenType=Exe"
                                                                 << "Run"
                                                                 << "dflt"
                                                                 << "dflt";
    }

    // Reads one row and compares what tagValue returns with the expected column.
    void tagValue()
    {
        QFETCH(QString, tag);
        QFETCH(QString, key);
        QFETCH(QString, dflt);
        QFETCH(QString, expected);
        QCOMPARE(launch::tagValue(tag, key, dflt), expected);
    }

    // The extension expected for a dotless first word is read from launch::programExtension when
    // the test runs, so the last row holds on whichever platform builds it.
    void programFile_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("expected");
        const QString ext = launch::programExtension();
        // The program file is the text up to the first blank: "NotePad.exe ReadMe.txt" gives
        // "NotePad.exe". The arguments are dropped.
        QTest::newRow("file with a dot and arguments") << "NotePad.exe ReadMe.txt"
                                                       << "NotePad.exe";
        QTest::newRow("no blank: the whole line") << "viewer.sh"
                                                  << "viewer.sh";
        // "env" has no dot, so the platform's extension is appended to it. With an extension of
        // ".exe" the expected result would be "env.exe".
        QTest::newRow("no dot: the platform's extension") << "env -i" << QString(QStringLiteral("env") + ext);
    }

    void programFile()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, expected);
        QCOMPARE(launch::programFileOf(commandLine), expected);
    }
};

// QTEST_GUILESS_MAIN builds a main on a core application, as these checks create no widgets.
QTEST_GUILESS_MAIN(TestTagCommand)
#include "test_tag_command.moc"
