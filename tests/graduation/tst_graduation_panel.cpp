// The fourth-year graduation panel on a host window: earlier-year fields, the change signal raised
// only for a changed field, and the result with its grade from the window's year total.
#include "common/grade_scale.h"
#include "graduation_controls.h"
#include "runtime/colors.h"
#include "runtime/fonts.h"
#include "score/graduation_panel.h"
#include "score/my_maskedit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class GraduationPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test function, so every widget the tests build later is created
    // after the font substitutions are in place.
    void initTestCase() { rt::installFontSubstitutions(); }
    void init();
    // Deleting the host also deletes the panel and the next button, which are its children; the
    // QPointer yields null if the host is already gone, and deleting null does nothing.
    void cleanup() { delete host.data(); }

    void createdEmptyWithFramesAndTabOrder();
    void changeSignalOnlyForAChangedField();
    void refreshFromTheYearTotal_data();
    void refreshFromTheYearTotal();
    void zeroEmptiesTheWordAndKeepsTheColour();

private:
    // Looks a child of the host up by object name; the type defaults to my_maskedit because most
    // of the panel's fields are of that kind.
    template <typename T = my_maskedit> T *control(const char *name) const
    {
        return graduation_test::control<T>(host, name);
    }
    QWidget *focused() const { return QApplication::focusWidget(); }
    QString word() const { return control<QLineEdit>("sle_by_dj")->text(); }
    // The grade colour is read from the Text role of the word field's palette, so the tests
    // compare what the panel set there.
    QColor wordColour() const { return control<QLineEdit>("sle_by_dj")->palette().color(QPalette::Text); }
    // Called with an empty string to pass a field without changing it, which is what the
    // change-signal and refresh tests rely on.
    void typeAndTab(const char *name, const QString &text) { graduation_test::typeAndLeave(host, name, text); }

    QPointer<QWidget> host;
    score::GraduationPanel *panel = nullptr;
    QPushButton *next = nullptr;
};

// Each test gets a fresh host, so fields typed in one test never carry into the next.
void GraduationPanelTest::init()
{
    host = new QWidget;
    host->resize(700, 400);
    panel = new score::GraduationPanel(host);
    next = new QPushButton(QStringLiteral("next"), host);
    next->setObjectName(QStringLiteral("next"));
    // Closes the tab ring through the extra button: Tab from the panel's last stop reaches next,
    // and Tab from next wraps to the panel's first stop.
    QWidget::setTabOrder(panel->lastTabStop(), next);
    QWidget::setTabOrder(next, panel->firstTabStop());
    host->show();
    // Keyboard focus only goes to widgets of the active window, so the host is activated and
    // awaited before any focus is set or checked.
    QApplication::setActiveWindow(host);
    QVERIFY(QTest::qWaitForWindowActive(host));
    panel->firstTabStop()->setFocus(Qt::TabFocusReason);
    // QTRY_COMPARE because the focus change may only land once events have been processed.
    QTRY_COMPARE(focused(), control<QWidget>("em_c1"));
}

void GraduationPanelTest::createdEmptyWithFramesAndTabOrder()
{
    for (const char *name : {"em_c1", "em_c2", "em_c3", "em_by_cj"})
        QVERIFY2(control(name)->text().isEmpty(), name);
    QVERIFY(word().isEmpty());
    QCOMPARE(control<QGroupBox>("gb_1")->title(), QStringLiteral("毕业成绩"));
    QVERIFY(control<QGroupBox>("gb_2")->title().isEmpty());
    QCOMPARE(control("em_c1")->mask(), my_maskedit::Mask::Score);

    // The tab ring as init built it: the three earlier-year fields, the extra button, then back to
    // em_c1; the result fields em_by_cj and sle_by_dj are not in it.
    const char *cycle[] = {"em_c1", "em_c2", "em_c3", "next", "em_c1"};
    // Four Tab presses for five entries, checking where focus is before each press.
    for (size_t i = 0; i + 1 < std::size(cycle); ++i) {
        QCOMPARE(focused(), control<QWidget>(cycle[i]));
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    QCOMPARE(focused(), control<QWidget>("em_c1"));

    // The result fields are outside the Tab ring but still take focus from a mouse click.
    for (const char *name : {"em_by_cj", "sle_by_dj"}) {
        QTest::mouseClick(control<QWidget>(name), Qt::LeftButton);
        QCOMPARE(focused(), control<QWidget>(name));
    }
}

void GraduationPanelTest::changeSignalOnlyForAChangedField()
{
    QSignalSpy changed(panel, &score::GraduationPanel::earlierYearChanged);
    // Passing all three fields without typing must raise nothing; afterwards focus sits on the
    // next button.
    typeAndTab("em_c1", QString());
    typeAndTab("em_c2", QString());
    typeAndTab("em_c3", QString());
    QCOMPARE(changed.count(), 0);

    // Tab from the next button wraps to em_c1.
    QTest::keyClick(focused(), Qt::Key_Tab);
    typeAndTab("em_c1", QString());
    QTest::keyClicks(control("em_c2"), QStringLiteral("88"));
    // Return both leaves em_c2, raising the signal once for the typed 88, and moves focus on to
    // em_c3.
    QTest::keyClick(control("em_c2"), Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(focused(), control<QWidget>("em_c3"));

    // Passing the changed field again without typing raises nothing more.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    typeAndTab("em_c2", QString());
    QCOMPARE(changed.count(), 1);
}

void GraduationPanelTest::refreshFromTheYearTotal_data()
{
    // Three typed earlier-year scores, the year total passed to refresh, and the expected score
    // text, grade word and grade colour code.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("word");
    QTest::addColumn<long>("color");
    // Nothing typed counts as 0: 0 / 6 + 90 / 2 = 45.
    QTest::newRow("nothing typed and 90") << QStringList{"", "", ""} << 90 << "45.0"
                                          << "不及格" << common::kGradeRed;
    // 270 / 6 = 45 plus 100 / 2 = 50, because refresh treats a total of 120 as 100.
    QTest::newRow("total 120 counts as 100") << QStringList{"90", "90", "90"} << 120 << "95.0"
                                             << "优秀" << common::kGradeBlue;
    // 270 / 6 = 45 plus 59 / 2 = 29.5 gives 74.5, expected as 74.0 with the half dropped.
    QTest::newRow("absence-capped 59") << QStringList{"90", "90", "90"} << 59 << "74.0"
                                       << "及格" << common::kGradeGreen;
    // 255 / 6 = 42.5 plus 35 / 2 = 17.5 is exactly 60.
    QTest::newRow("exact 60 passes") << QStringList{"93", "100", "62"} << 35 << "60.0"
                                     << "及格" << common::kGradeGreen;
    // 253 / 6 is about 42.17, plus 88 / 2 = 44 gives about 86.17, expected as 86.0.
    QTest::newRow("decimals") << QStringList{"85.5", "90", "77.5"} << 88 << "86.0"
                              << "优秀" << common::kGradeBlue;
}

// The year total is handed straight to refresh here, so no year window is involved; only the three
// typed fields and the total decide the result.
void GraduationPanelTest::refreshFromTheYearTotal()
{
    QFETCH(QStringList, typed);
    QFETCH(int, total);
    QFETCH(QString, score);
    QFETCH(QString, word);
    QFETCH(long, color);
    typeAndTab("em_c1", typed[0]);
    typeAndTab("em_c2", typed[1]);
    typeAndTab("em_c3", typed[2]);
    panel->refresh(total);
    QCOMPARE(control("em_by_cj")->text(), score);
    // this-> selects the word() helper, which the fetched local QString named word hides.
    QCOMPARE(this->word(), word);
    // rt::color turns the long colour code from the table into the QColor the palette is compared
    // with.
    QCOMPARE(wordColour(), rt::color(color));
}

void GraduationPanelTest::zeroEmptiesTheWordAndKeepsTheColour()
{
    // Keeps the colour the word field has before any refresh, so the check after refresh(0) can
    // show nothing repainted it.
    const QColor initial = wordColour();
    panel->refresh(0);
    QCOMPARE(control("em_by_cj")->text(), QStringLiteral("0.0"));
    QVERIFY(word().isEmpty());
    QCOMPARE(wordColour(), initial);

    // 0 / 6 + 100 / 2 = 50 gives the failing word and paints it red.
    panel->refresh(100);
    QCOMPARE(word(), QStringLiteral("不及格"));
    // A zero result empties the word but leaves the red from the previous refresh in place.
    panel->refresh(0);
    QVERIFY(word().isEmpty());
    QCOMPARE(wordColour(), rt::color(common::kGradeRed));
}

QTEST_MAIN(GraduationPanelTest)
#include "tst_graduation_panel.moc"
