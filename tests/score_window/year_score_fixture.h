#pragma once
// The year score window tests' fixture: the windows registered as the program registers them, every
// settings window the program opens meanwhile driven by the visit queued for it, and a window of the year
// opened on its saved settings row.
#include "score_window_driver.h"

#include <QMetaObject>
#include <deque>
#include <functional>
#include <memory>

namespace score_test {

// Fonts, the screen reader's buttons, and the score and settings windows registered; once, in initTestCase.
void registerYearScoreWindows();

// What the operator does in a settings window before closing it with "关闭(&X)".
using SettingsVisit = std::function<void(w_xm_dx *)>;

// While it lives, every settings window opened is made active, given the next visit queued (without one it
// is closed unsaved) and closed with "关闭(&X)", so that no settings window waits for an operator.
class SettingsVisits {
public:
    SettingsVisits();
    ~SettingsVisits();
    SettingsVisits(const SettingsVisits &) = delete;
    SettingsVisits &operator=(const SettingsVisits &) = delete;

    void push(SettingsVisit visit) { visits_.push_back(std::move(visit)); }
    // The settings windows opened so far.
    int openings() const { return openings_; }

private:
    std::deque<SettingsVisit> visits_;
    int openings_ = 0;
    QMetaObject::Connection driver_;
};

// sqlca connected as the program connects it and the year's settings row saved, then openWindow().
std::unique_ptr<score::YearScoreWindow> openWithRow(int year, const Flags &overrides = {},
                                                    const QString &others = QStringLiteral("1"));

inline void leave(QWidget *w, const char *name) { QTest::keyClick(child(w, name), Qt::Key_Tab); }

// A height typed over the old one, then a weight into the emptied weight edit that Tab reaches.
inline void enterHeightAndWeight(QWidget *w, const QString &height, const QString &weight)
{
    typeAndLeave(w, "em_s1", height);
    QTest::keyClicks(child(w, "em_s2"), weight);
    leave(w, "em_s2");
}

} // namespace score_test
