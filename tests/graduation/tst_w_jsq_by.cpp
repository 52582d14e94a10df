// The graduation window driven through its real controls: tab cycle, computation on a changed field,
// grade colour carried over at 0, and closing.
#include "common/grade_scale.h"
#include "graduation_controls.h"
#include "runtime/colors.h"
#include "runtime/fonts.h"
#include "runtime/registry.h"
#include "score/my_maskedit.h"
#include "score/register.h"
#include "score/w_jsq_by.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class GraduationWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Registering the windows lets the registry know the class w_jsq_by, which the modal opening
    // test checks and opens by name.
    void initTestCase();
    void init();
    void cleanup();

    void opensModalWithFocusInFirstYearAndClosesByButton();
    void tabCycle();
    void enterMovesOnLikeTab();
    void resultFieldsTakeAClickButNoTab();
    void keysCloseNothing();
    void computesWhenAChangedFieldIsLeft_data();
    void computesWhenAChangedFieldIsLeft();
    void unchangedFieldsComputeNothing();
    void enterInFourthYearComputesAndMovesToClose();
    void zeroEmptiesTheWordAndKeepsTheColour();

private:
    template <typename T = my_maskedit> T *control(const char *name) const
    {
        return graduation_test::control<T>(window, name);
    }
    // The application's focus widget, so a check also fails when focus has left the graduation
    // window.
    QWidget *focused() const { return QApplication::focusWidget(); }
    void typeAndTab(const char *name, const QString &text) { graduation_test::typeAndLeave(window, name, text); }
    // The grade colour is the Text role of the grade word field's palette.
    QColor gradeColour() const { return control<QLineEdit>("sle_by_dj")->palette().color(QPalette::Text); }

    // QPointer because keysCloseNothing lets the window delete itself on close; the pointer then
    // turns null, cleanup's delete does nothing, and that test waits on the null.
    QPointer<w_jsq_by> window;
};

void GraduationWindowTest::initTestCase()
{
    rt::installFontSubstitutions();
    score::registerWindows();
}

void GraduationWindowTest::init()
{
    // Every test except the first builds the window directly, bypassing the registry, and shows it
    // as a normal window.
    window = new w_jsq_by;
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The window must put focus into em_c1 itself once it is active; QTRY gives the event loop
    // time to do so.
    QTRY_COMPARE(focused(), static_cast<QWidget *>(control("em_c1")));
}

void GraduationWindowTest::cleanup() { delete window.data(); }

void GraduationWindowTest::opensModalWithFocusInFirstYearAndClosesByButton()
{
    QVERIFY(rt::windows().hasClass(QStringLiteral("w_jsq_by")));
    // Set by the handler, so the test can prove the modal window was really shown and checked.
    bool shown = false;
    // The checks run inside the windowShown handler because open does not return while the modal
    // window is up; the handler's click on cb_1 closes it, after which open returns 1.
    auto connection = connect(
        &rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &className) {
            // The registry may report other classes; only w_jsq_by is checked.
            if (className != QLatin1String("w_jsq_by"))
                return;
            shown = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("毕业成绩计算"));
            QVERIFY(QApplication::activeModalWidget() == w);
            // The modal window is activated and awaited before its focus is compared, as in init.
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto *c1 = w->findChild<my_maskedit *>(QStringLiteral("em_c1"));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c1));
            QVERIFY(w->findChild<my_maskedit *>(QStringLiteral("em_by_cj"))->text().isEmpty());
            QVERIFY(w->findChild<QLineEdit *>(QStringLiteral("sle_by_dj"))->text().isEmpty());
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cb_1")), Qt::LeftButton);
        });
    // open returns 1 only after the handler has closed the window.
    QCOMPARE(rt::windows().open(QStringLiteral("w_jsq_by")), 1);
    // The handler captures the local flag by reference, so it must not outlive this function or
    // later openings would write to a dead variable.
    disconnect(connection);
    QVERIFY(shown);
    // After closing, the registry no longer holds a w_jsq_by window.
    QVERIFY(!rt::windows().window(QStringLiteral("w_jsq_by")));
}

void GraduationWindowTest::tabCycle()
{
    // The ring covers the four year fields and the close button, then wraps; the last two entries
    // check the wrap and the step after it.
    const char *cycle[] = {"em_c1", "em_c2", "em_c3", "em_c4", "cb_1", "em_c1", "em_c2"};
    for (size_t i = 0; i + 1 < std::size(cycle); ++i) {
        QWidget *from = control<QWidget>(cycle[i]);
        QCOMPARE(focused(), from);
        // Tab is sent to the field checked just before, so a focus jump anywhere else fails the
        // next comparison.
        QTest::keyClick(from, Qt::Key_Tab);
        QCOMPARE(focused(), control<QWidget>(cycle[i + 1]));
    }
    // Focus is on em_c2 here; Backtab goes to em_c1, and the next Backtab wraps back to cb_1.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), control<QWidget>("em_c1"));
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), control<QWidget>("cb_1"));
}

void GraduationWindowTest::enterMovesOnLikeTab()
{
    QTest::keyClick(control("em_c1"), Qt::Key_Return);
    QCOMPARE(focused(), control<QWidget>("em_c2"));
    // Keypad Enter arrives with KeypadModifier, and it moves on just like Return.
    QTest::keyClick(control("em_c2"), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(focused(), control<QWidget>("em_c3"));
}

void GraduationWindowTest::resultFieldsTakeAClickButNoTab()
{
    for (const char *name : {"em_by_cj", "sle_by_dj"}) {
        QWidget *field = control<QWidget>(name);
        // ClickFocus keeps a field out of the Tab ring while still letting a mouse click focus it.
        QCOMPARE(field->focusPolicy(), Qt::ClickFocus);
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(focused(), field);
    }
    // From a result field Tab goes back into the cycle.
    QTest::keyClick(focused(), Qt::Key_Tab);
    // Only checks that focus left both result fields; which field of the ring it reaches is not
    // fixed here.
    QVERIFY(focused() != control<QWidget>("em_by_cj") && focused() != control<QWidget>("sle_by_dj"));
}

void GraduationWindowTest::keysCloseNothing()
{
    // No button may be default or auto-default, so Return in any field presses nothing.
    for (QPushButton *button : window->findChildren<QPushButton *>())
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    // Without the close-button hint the title bar offers no way to close the window.
    QCOMPARE(window->windowFlags() & Qt::WindowCloseButtonHint, Qt::WindowFlags());
    // Esc is no cancel key, and Enter on the button presses nothing.
    QTest::keyClick(control("em_c1"), Qt::Key_Escape);
    QVERIFY(window->isVisible());
    control<QPushButton>("cb_1")->setFocus();
    QTest::keyClick(control<QPushButton>("cb_1"), Qt::Key_Return);
    QVERIFY(window->isVisible());
    // The access key of "关闭(&X)" closes at once.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QTest::keyClick(focused(), Qt::Key_X, Qt::AltModifier);
    // QTRY because the deletion only happens after control returns to the event loop.
    QTRY_VERIFY(!window);
}

void GraduationWindowTest::computesWhenAChangedFieldIsLeft_data()
{
    QTest::addColumn<QStringList>("typed"); // em_c1 .. em_c4, "" left untouched
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("word");
    QTest::addColumn<long>("color");

    // 90 / 6 = 15; the empty entries leave the other three fields untouched and uncounted.
    QTest::newRow("90 in the first field only") << QStringList{"90", "", "", ""} << "15.0"
                                                << "不及格" << common::kGradeRed;
    // 255 / 6 = 42.5 plus 35 / 2 = 17.5 is exactly 60.
    QTest::newRow("exact 60 passes") << QStringList{"93", "100", "62", "35"} << "60.0"
                                     << "及格" << common::kGradeGreen;
    // 270 / 6 = 45 plus 90 / 2 = 45 is exactly 90.
    QTest::newRow("exact 90") << QStringList{"93", "100", "77", "90"} << "90.0"
                              << "优秀" << common::kGradeBlue;
    // 270 / 6 = 45 plus 80 / 2 = 40 is exactly 85.
    QTest::newRow("exact 85 is good") << QStringList{"100", "96", "74", "80"} << "85.0"
                                      << "良好" << common::kGradeMagenta;
    // 270 / 6 = 45 plus 120 / 2 = 60 gives 105: this window does not cap the fourth-year score at
    // 100, unlike the panel's refresh.
    QTest::newRow("fourth year 120 not capped") << QStringList{"90", "90", "90", "120"} << "105.0"
                                                << "优秀" << common::kGradeBlue;
    // 253 / 6 is about 42.17, plus 88.5 / 2 = 44.25 gives about 86.42, expected as 86.0.
    QTest::newRow("decimals in tenths") << QStringList{"85.5", "90", "77.5", "88.5"} << "86.0"
                                        << "优秀" << common::kGradeBlue;
}

void GraduationWindowTest::computesWhenAChangedFieldIsLeft()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, score);
    QFETCH(QString, word);
    QFETCH(long, color);

    const char *fields[] = {"em_c1", "em_c2", "em_c3", "em_c4"};
    // The fields are typed and left in tab order, and only the state after the last one is
    // checked, so each row shows the result of the final computation.
    for (int i = 0; i < 4; ++i)
        typeAndTab(fields[i], typed[i]);
    QCOMPARE(control("em_by_cj")->text(), score);
    QCOMPARE(control<QLineEdit>("sle_by_dj")->text(), word);
    QCOMPARE(gradeColour(), rt::color(color));
}

void GraduationWindowTest::unchangedFieldsComputeNothing()
{
    // Kept so the end of the first part can show that nothing repainted the grade word.
    const QColor before = gradeColour();
    for (const char *name : {"em_c1", "em_c2", "em_c3", "em_c4"})
        typeAndTab(name, QString());
    // Passing the four fields without a change walks the whole ring up to the close button.
    QCOMPARE(focused(), control<QWidget>("cb_1"));
    QVERIFY(control("em_by_cj")->text().isEmpty());
    QVERIFY(control<QLineEdit>("sle_by_dj")->text().isEmpty());
    QCOMPARE(gradeColour(), before);

    // A shown result stays when a field is passed again without a change.
    QTest::keyClick(focused(), Qt::Key_Tab);
    // Typing 90 and leaving computes 15.0; the next line then writes the result field directly,
    // which leaves no field and so computes nothing.
    typeAndTab("em_c1", QStringLiteral("90"));
    control("em_by_cj")->setText(QStringLiteral("7"));
    QTest::keyClick(focused(), Qt::Key_Backtab);
    typeAndTab("em_c1", QString());
    // The result still shows the 7 written directly, in the edit's one-decimal display, not a
    // recomputed 15.0, because em_c1 was passed without a change.
    QCOMPARE(control("em_by_cj")->text(), QStringLiteral("7.0"));
}

void GraduationWindowTest::enterInFourthYearComputesAndMovesToClose()
{
    typeAndTab("em_c1", QString());
    typeAndTab("em_c2", QString());
    typeAndTab("em_c3", QString());
    QTest::keyClicks(control("em_c4"), QStringLiteral("80"));
    // Return in the fourth-year field computes 80 / 2 = 40 and moves focus to the close button.
    QTest::keyClick(control("em_c4"), Qt::Key_Return);
    QCOMPARE(focused(), control<QWidget>("cb_1"));
    QCOMPARE(control("em_by_cj")->text(), QStringLiteral("40.0"));
    QCOMPARE(control<QLineEdit>("sle_by_dj")->text(), QStringLiteral("不及格"));
}

void GraduationWindowTest::zeroEmptiesTheWordAndKeepsTheColour()
{
    for (const char *name : {"em_c1", "em_c2", "em_c3"})
        typeAndTab(name, QString());
    // 120 / 2 = 60 gives a pass in green.
    typeAndTab("em_c4", QStringLiteral("120"));
    QCOMPARE(control("em_by_cj")->text(), QStringLiteral("60.0"));
    QCOMPARE(control<QLineEdit>("sle_by_dj")->text(), QStringLiteral("及格"));
    // Backtab from the close button returns to em_c4.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    typeAndTab("em_c4", QStringLiteral("0"));
    QCOMPARE(control("em_by_cj")->text(), QStringLiteral("0.0"));
    QVERIFY(control<QLineEdit>("sle_by_dj")->text().isEmpty());
    // The word is emptied at 0.0 while the green from the previous result stays.
    QCOMPARE(gradeColour(), rt::color(common::kGradeGreen));
}

QTEST_MAIN(GraduationWindowTest)
#include "tst_w_jsq_by.moc"
