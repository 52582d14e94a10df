/*
 * Sets up the year score window tests. It registers the fonts, the accessible buttons and the
 * settings and score windows. It drives each settings window the program shows through a queue of
 * visits, and opens a year's window once sqlca is connected and the year's settings row is saved.
 * A SettingsVisits object reacts to the registry's windowShown signal only while it lives, so it
 * has to exist before any step that makes the program open a settings window.
 */
#include "year_score_fixture.h"

#include "runtime/accessibility.h"
#include "runtime/fonts.h"
#include "runtime/registry.h"
#include "score/register.h"
#include "settings/register.h"
#include "test_data_source.h"

namespace score_test {

void registerYearScoreWindows()
{
    rt::installFontSubstitutions();
    rt::installAccessibleButtons();
    settings::registerWindows();
    score::registerWindows();
}

SettingsVisits::SettingsVisits()
{
    // The connection is kept in driver_ so the destructor can cut it; the lambda captures this and
    // must not run once the object is gone.
    driver_ = QObject::connect(&rt::windows(), &rt::WindowRegistry::windowShown,
                               [this](QWidget *w, const QString &cls) {
                                   auto *settingsWindow = qobject_cast<w_xm_dx *>(w);
                                   // Both the cast and the class-name prefix must match, so other
                                   // windows shown through the registry pass untouched.
                                   if (!settingsWindow || !cls.startsWith(QLatin1String("w_xm_dx")))
                                       return;
                                   // Counted before any visit runs, so openings() also counts
                                   // windows that had no queued visit.
                                   ++openings_;
                                   QApplication::setActiveWindow(w);
                                   if (!QTest::qWaitForWindowActive(w))
                                       qWarning("settings window not active");
                                   if (!visits_.empty()) {
                                       // The visit is copied out and popped before it runs, so a
                                       // nested settings window opened by the visit takes the next
                                       // queued visit, not this one again.
                                       const SettingsVisit visit = visits_.front();
                                       visits_.pop_front();
                                       visit(settingsWindow);
                                   }
                                   QTest::mouseClick(settingsWindow->cb_2()->command_button(), Qt::LeftButton);
                               });
}

SettingsVisits::~SettingsVisits() { QObject::disconnect(driver_); }

std::unique_ptr<score::YearScoreWindow> openWithRow(int year, const Flags &overrides, const QString &others)
{
    const long connected = TestDataSource::connectSqlca();
    // A nonzero code fails the test here and returns null before any row is saved.
    if (connected != 0) {
        QTest::qFail(qPrintable(QStringLiteral("connectSqlca() gave %1").arg(connected)), __FILE__, __LINE__);
        return nullptr;
    }
    saveRow(year, overrides, others);
    return openWindow(year);
}

} // namespace score_test
