// A scheduler that does not answer, or hardly: every call, and every step of an open dialog, ends within its
// time.

#include "printer_fixture.h"

#include <cups/cups.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <optional>
#include <tuple>

namespace {

// When a test freezes the scheduler, or points the object at an address that drops connection attempts or at
// one that answers one byte at a time.
enum class Freeze { BeforeTheCall, AfterTheOpen, AfterTheSettingsRead, Unreachable, Trickling };

// Keeps libcups pointed at a stand-in for the scheduler, and at the scheduler again afterwards.
template <class StandIn> class ReplacedScheduler {
public:
    explicit ReplacedScheduler(const CupsScheduler &scheduler) : socket_(QFile::encodeName(scheduler.socketPath()))
    {
        cupsSetServer(standIn_.address().constData());
    }
    ~ReplacedScheduler() { cupsSetServer(socket_.constData()); }
    ReplacedScheduler(const ReplacedScheduler &) = delete;
    ReplacedScheduler &operator=(const ReplacedScheduler &) = delete;
    bool isValid() const { return standIn_.isValid(); }

private:
    StandIn standIn_;
    QByteArray socket_;
};

// Silences the scheduler as a row says: frozen before the call or once the platform has opened the printer or
// read its settings, out of reach behind an address that drops connection attempts, or replaced by a server that
// answers one byte at a time. It answers again when this ends.
class Silence {
public:
    Silence(CupsScheduler &scheduler, Freeze freeze, TestPlatform &platform) : scheduler_(scheduler)
    {
        if (freeze == Freeze::BeforeTheCall)
            frozen_.emplace(scheduler);
        else if (freeze == Freeze::Unreachable)
            unreachable_.emplace(scheduler);
        else if (freeze == Freeze::Trickling)
            trickling_.emplace(scheduler);
        else
            (freeze == Freeze::AfterTheOpen ? platform.afterOpen : platform.afterDocumentRead) = [this] {
                frozen_.emplace(scheduler_);
            };
    }
    Silence(const Silence &) = delete;
    Silence &operator=(const Silence &) = delete;

    // False when no stand-in for the scheduler could be made.
    bool isValid() const
    {
        return (!unreachable_ || unreachable_->isValid()) && (!trickling_ || trickling_->isValid());
    }
    bool happened() const { return frozen_ || unreachable_ || trickling_; }
    void end()
    {
        frozen_.reset();
        unreachable_.reset();
        trickling_.reset();
    }

private:
    CupsScheduler &scheduler_;
    std::optional<CupsScheduler::Frozen> frozen_;
    std::optional<ReplacedScheduler<Blackhole>> unreachable_;
    std::optional<ReplacedScheduler<TricklingServer>> trickling_;
};

// The time the tests of a scheduler that does not answer give a call, and a dialog's step (whose first must also
// set the dialog up); each ends within it and what is still under way a fraction of a second after.
constexpr std::chrono::milliseconds kSilenceTime{300};
constexpr std::chrono::milliseconds kDialogStepTime{1000};

} // namespace

Q_DECLARE_METATYPE(Freeze)

class tst_printer_budget : public PrinterTestCase {
    Q_OBJECT

private slots:
    void silentSchedulerEndsEveryCall_data();
    void silentSchedulerEndsEveryCall();
    void silentSchedulerOpensNoDialog_data();
    void silentSchedulerOpensNoDialog();
    void dialogStepsEndWhenTheSchedulerFreezes_data();
    void dialogStepsEndWhenTheSchedulerFreezes();
};

void tst_printer_budget::silentSchedulerEndsEveryCall_data()
{
    QTest::addColumn<Change>("call");
    QTest::addColumn<Freeze>("freeze");
    QTest::addColumn<QString>("result");

    const Change list = [](n_printer &o) {
        QStringList names{"kept"};
        return QString::number(o.of_getprinterlist(names)) + names.join(QLatin1Char(','));
    };
    const Change driver = [](n_printer &o) { return o.of_getdrivername(kAlpha); };
    const Change attributes = [](n_printer &o) { return QString::number(o.of_getattribute(kBeta)); };
    const Change paper = [](n_printer &o) {
        int size = 0, width = 0, length = 0;
        return QString::number(o.of_getpapersize(kBeta, size, width, length));
    };
    const Change setPaper = [](n_printer &o) { return QString::number(o.of_setpapersize(kBeta, 11, 0, 0)); };
    const Change turn = [](n_printer &o) {
        QVariant landscape(2);
        int unused = 0;
        return QString::number(o.of_printer(kBeta, 103, landscape, unused, unused, unused));
    };
    const Change setDefault = [](n_printer &o) { return QString::number(o.of_setdefault(kBeta)); };
    const Change defaultName = [](n_printer &o) { return o.of_getpbprinter(); };
    const Change direct = [](n_printer &o) { return QString::number(o.of_direct(kBeta, QString())); };

    QTest::newRow("printer list") << list << Freeze::BeforeTheCall << "-1kept";
    QTest::newRow("driver name") << driver << Freeze::BeforeTheCall << "";
    QTest::newRow("attributes") << attributes << Freeze::BeforeTheCall << "-1";
    QTest::newRow("paper") << paper << Freeze::BeforeTheCall << "-1";
    QTest::newRow("set paper") << setPaper << Freeze::BeforeTheCall << "-1";
    QTest::newRow("set orientation") << turn << Freeze::BeforeTheCall << "-1";
    QTest::newRow("set default") << setDefault << Freeze::BeforeTheCall << "-1";
    QTest::newRow("default printer") << defaultName << Freeze::BeforeTheCall << "";
    QTest::newRow("device context") << direct << Freeze::BeforeTheCall << "-1";
    QTest::newRow("attributes, frozen after the open") << attributes << Freeze::AfterTheOpen << "-1";
    QTest::newRow("paper, frozen after the open") << paper << Freeze::AfterTheOpen << "-1";
    QTest::newRow("set paper, frozen after the open") << setPaper << Freeze::AfterTheOpen << "-1";
    QTest::newRow("set paper, frozen before it is stored") << setPaper << Freeze::AfterTheSettingsRead << "-1";
    QTest::newRow("set default, frozen after the open") << setDefault << Freeze::AfterTheOpen << "-1";
    // CUPS_SERVER=host:port of a server behind a firewall that drops connection attempts: libcups alone waits
    // 30 s for each connection.
    QTest::newRow("printer list, address drops connections") << list << Freeze::Unreachable << "-1kept";
    QTest::newRow("driver name, address drops connections") << driver << Freeze::Unreachable << "";
    QTest::newRow("attributes, address drops connections") << attributes << Freeze::Unreachable << "-1";
    QTest::newRow("paper, address drops connections") << paper << Freeze::Unreachable << "-1";
    QTest::newRow("set paper, address drops connections") << setPaper << Freeze::Unreachable << "-1";
    QTest::newRow("set default, address drops connections") << setDefault << Freeze::Unreachable << "-1";
    QTest::newRow("default printer, address drops connections") << defaultName << Freeze::Unreachable << "";
    QTest::newRow("device context, address drops connections") << direct << Freeze::Unreachable << "-1";
    // A server that takes the request and sends its answer one byte every 0.15 s: each of libcups's waits gets a
    // byte before it times out.
    QTest::newRow("printer list, answer trickles") << list << Freeze::Trickling << "-1kept";
    QTest::newRow("driver name, answer trickles") << driver << Freeze::Trickling << "";
    QTest::newRow("attributes, answer trickles") << attributes << Freeze::Trickling << "-1";
    QTest::newRow("paper, answer trickles") << paper << Freeze::Trickling << "-1";
    QTest::newRow("set paper, answer trickles") << setPaper << Freeze::Trickling << "-1";
    QTest::newRow("set orientation, answer trickles") << turn << Freeze::Trickling << "-1";
    QTest::newRow("set default, answer trickles") << setDefault << Freeze::Trickling << "-1";
    QTest::newRow("default printer, answer trickles") << defaultName << Freeze::Trickling << "";
    QTest::newRow("device context, answer trickles") << direct << Freeze::Trickling << "-1";
}

void tst_printer_budget::silentSchedulerEndsEveryCall()
{
    // Every call ends with its failure value within its time, and writes nothing.
    QFETCH(Change, call);
    QFETCH(Freeze, freeze);
    writeUserOptions(kHandWritten);
    TestPlatform platform;
    platform.schedulerWait = kSilenceTime;
    Silence silence(cups_, freeze, platform);
    QVERIFY(silence.isValid());
    n_printer object(platform);
    QElapsedTimer clock;
    clock.start();
    const QString result = call(object);
    const qint64 elapsed = clock.elapsed();
    qInfo("%s: %lld ms", QTest::currentDataTag(), elapsed);
    QVERIFY(silence.happened());
    silence.end();

    QVERIFY2(elapsed <= kSilenceTime.count() + kAfterTheTimeMs, qPrintable(QString::number(elapsed)));
    QTEST(result, "result");
    QCOMPARE(userOptions(), kHandWritten);
    QCOMPARE(object.of_getdrivername(kAlpha), kGeneric); // the scheduler answers again
}

void tst_printer_budget::silentSchedulerOpensNoDialog_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::addColumn<Freeze>("freeze");
    QTest::newRow("print dialog, frozen before") << false << Freeze::BeforeTheCall;
    QTest::newRow("print dialog, frozen while Qt builds it") << false << Freeze::AfterTheSettingsRead;
    QTest::newRow("print dialog, address drops connections") << false << Freeze::Unreachable;
    QTest::newRow("page setup, frozen before") << true << Freeze::BeforeTheCall;
    QTest::newRow("page setup, frozen while Qt builds it") << true << Freeze::AfterTheSettingsRead;
    QTest::newRow("page setup, address drops connections") << true << Freeze::Unreachable;
    QTest::newRow("print dialog, answer trickles") << false << Freeze::Trickling;
    QTest::newRow("page setup, answer trickles") << true << Freeze::Trickling;
}

void tst_printer_budget::silentSchedulerOpensNoDialog()
{
    // A dialog against a scheduler that does not answer would hang in Qt's own requests or show nothing
    // usable: the call ends with failure instead, within its time, and nothing is shown or stored.
    QFETCH(bool, pageSetup);
    QFETCH(Freeze, freeze);
    n_printer direct;
    QCOMPARE(direct.of_setdefault(kPhoto), 1);
    const QString before = userOptions();

    bool shown = false;
    const auto answer = acceptModalDialogLater([&shown](QWidget *) { return shown = true; });
    TestPlatform platform;
    platform.schedulerWait = kSilenceTime;
    Silence silence(cups_, freeze, platform);
    QVERIFY(silence.isValid());
    n_printer object(platform);
    qint32 left = 11, right = 12, top = 13, bottom = 14;
    QElapsedTimer clock;
    clock.start();
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    const qint64 elapsed = clock.elapsed();
    qInfo("%s: %lld ms", QTest::currentDataTag(), elapsed);
    QVERIFY(silence.happened());
    silence.end();

    QVERIFY2(elapsed <= kSilenceTime.count() + kAfterTheTimeMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(result, -1);
    QVERIFY(!shown);
    QCOMPARE(std::tuple(left, right, top, bottom), std::tuple(11, 12, 13, 14));
    QCOMPARE(userOptions(), before);
}

void tst_printer_budget::dialogStepsEndWhenTheSchedulerFreezes_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::addColumn<QString>("switchTo"); // the printer chosen in the dialog once the scheduler is frozen
    QTest::newRow("print dialog, OK") << false << QString();
    QTest::newRow("print dialog, another printer chosen, OK") << false << kPhoto;
    QTest::newRow("page setup, OK") << true << QString();
}

void tst_printer_budget::dialogStepsEndWhenTheSchedulerFreezes()
{
    // The scheduler stops answering while a dialog is open: choosing another printer ends within its time, and
    // so does OK with all the work after it; nothing is stored, and OK reports the choice not applied.
    QFETCH(bool, pageSetup);
    QFETCH(QString, switchTo);
    TestPlatform platform;
    platform.schedulerWait = kDialogStepTime;
    n_printer object(platform);
    QCOMPARE(object.of_setdefault(kAlpha), 1);
    const QString before = userOptions();

    std::optional<CupsScheduler::Frozen> frozen;
    qint64 switchMs = 0;
    QElapsedTimer okClock;
    const auto answer = acceptModalDialogLater([&](QWidget *modal) {
        if (!modal->isVisible())
            return false;
        frozen.emplace(cups_);
        if (!switchTo.isEmpty()) {
            auto *printers = modal->findChild<QComboBox *>(QStringLiteral("printers"));
            if (!printers)
                return false;
            QElapsedTimer clock;
            clock.start();
            printers->setCurrentIndex(printers->findText(switchTo));
            switchMs = clock.elapsed();
        }
        okClock.start();
        return true;
    });
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    const qint64 okMs = okClock.isValid() ? okClock.elapsed() : -1;
    qInfo("%s: switch %lld ms, OK %lld ms", QTest::currentDataTag(), switchMs, okMs);
    QVERIFY(frozen.has_value());
    frozen.reset();

    const qint64 boundMs = kDialogStepTime.count() + kAfterTheTimeMs;
    QVERIFY2(switchMs <= boundMs, qPrintable(QString::number(switchMs)));
    QVERIFY2(okMs >= 0 && okMs <= boundMs, qPrintable(QString::number(okMs)));
    QCOMPARE(result, n_printer::kDialogNotApplied);
    QCOMPARE(userOptions(), before);
    QCOMPARE(object.of_getpbprinter(), kAlpha); // the scheduler answers again
}

QTEST_MAIN(tst_printer_budget)
#include "tst_printer_budget.moc"
