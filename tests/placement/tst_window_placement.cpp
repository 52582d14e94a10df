// Where windows stand on a real X display: a private Xvfb display, with the openbox window manager and
// without one, each time running the placement probe, which opens the windows as the program does and
// reports the frames the X server holds. Under a window manager the outer frame has the window's size
// and is centred (or stands at the window's position); without one the client area is, as it always was.
#include "private_display.h"
#include "runtime/units.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QtTest>

namespace {

constexpr QSize kScreen(1600, 1000);

struct Expected {
    const char *cls;
    QSize units;             // outer size
    QPoint position{-1, -1}; // outer position in units; none: centred
};

const Expected kWindows[] = {
    {"w_pwd", {1682, 612}},     {"w_xm_dx1", {1897, 1424}},         {"w_jsq_dx1", {3008, 1388}},
    {"w_jsq_by", {1531, 1448}}, {"w_4", {1312, 1108}, {1111, 488}},
};

struct Placed {
    QRect outer;
    QRect client;
    int moves; // after the window first appeared
};

// Runs the probe on the display; the windows it placed, by class.
QHash<QString, Placed> probe(const PrivateDisplay &display, bool withWindowManager, QString &error)
{
    QProcess probe;
    probe.setProcessEnvironment(display.environment());
    probe.start(QStringLiteral(PLACEMENT_PROBE),
                withWindowManager ? QStringList{QStringLiteral("--wm")} : QStringList{});
    QHash<QString, Placed> placed;
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        error = QStringLiteral("probe failed: ") + QString::fromLocal8Bit(probe.readAllStandardError());
        return placed;
    }
    const QList<QByteArray> lines = probe.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() != 13)
            continue;
        auto rect = [&](int at) {
            return QRect(f[at].toInt(), f[at + 1].toInt(), f[at + 2].toInt(), f[at + 3].toInt());
        };
        placed.insert(QString::fromLatin1(f[0]), Placed{rect(2), rect(7), f[12].toInt()});
    }
    return placed;
}

QSize pixels(QSize units) { return QSize(rt::unitsToPixelsX(units.width()), rt::unitsToPixelsY(units.height())); }

// Twice the distance between the rectangle's centre and the screen's, so that half pixels stay whole.
QPoint twiceOffCentre(const QRect &r)
{
    return QPoint(2 * r.x() + r.width() - kScreen.width(), 2 * r.y() + r.height() - kScreen.height());
}

// What is wrong with the windows' places: each rectangle must have the size and stand where expected.
QStringList misplaced(const QHash<QString, Placed> &placed, bool outerFrame)
{
    QStringList wrong;
    for (const Expected &e : kWindows) {
        const QString cls = QLatin1String(e.cls);
        if (!placed.contains(cls)) {
            wrong << cls + QStringLiteral(": not shown");
            continue;
        }
        const Placed &p = placed[cls];
        const QRect r = outerFrame ? p.outer : p.client;
        if (outerFrame == (p.outer == p.client))
            wrong << cls + (outerFrame ? QStringLiteral(": not framed") : QStringLiteral(": framed"));
        if (p.moves != 0)
            wrong << QStringLiteral("%1: jumped %2 times after it appeared").arg(cls).arg(p.moves);
        const QSize size = outerFrame ? pixels(e.units) : rt::clientSizeForOuter(e.units.width(), e.units.height());
        if (r.size() != size)
            wrong << QStringLiteral("%1: %2x%3, not %4x%5")
                         .arg(cls)
                         .arg(r.width())
                         .arg(r.height())
                         .arg(size.width())
                         .arg(size.height());
        if (e.position.x() < 0) {
            // Centred to the pixel: off by at most half a pixel where the sizes differ by an odd number.
            const QPoint off = twiceOffCentre(r);
            if (std::abs(off.x()) > 1 || std::abs(off.y()) > 1)
                wrong << QStringLiteral("%1: centre off by (%2, %3) px").arg(cls).arg(off.x() / 2.0).arg(off.y() / 2.0);
        } else {
            const QPoint at(rt::unitsToPixelsX(e.position.x()), rt::unitsToPixelsY(e.position.y()));
            if (r.topLeft() != at)
                wrong << QStringLiteral("%1: at (%2, %3), not (%4, %5)")
                             .arg(cls)
                             .arg(r.x())
                             .arg(r.y())
                             .arg(at.x())
                             .arg(at.y());
        }
    }
    return wrong;
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("under openbox the outer frame has the size and place") << true;
        QTest::newRow("without a window manager the client area has them") << false;
    }

    void placement()
    {
        QFETCH(bool, windowManager);
        PrivateDisplay display(kScreen);
        QString error;
        QVERIFY2(display.start(windowManager, error), qPrintable(error));
        const QHash<QString, Placed> placed = probe(display, windowManager, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QStringList wrong = misplaced(placed, windowManager);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
