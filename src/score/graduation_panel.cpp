/*
 * Adds the fourth-year window's graduation part to a YearScoreWindow: labels and score edits for
 * the three earlier years, the graduation score and grade fields, and two frames behind them. The
 * constructor only builds and places these controls, and attachTo wires them to the window. When
 * an earlier-year edit changes, the window recomputes its total (xn), and that total comes back
 * through the window's total hook to refresh, which shows the graduation result. The panel's edits
 * get tab values 10 to 30, so they come before the year-four inputs.
 */
#include "score/graduation_panel.h"

#include "common/graduation.h"
#include "runtime/colors.h"
#include "runtime/fonts.h"
#include "runtime/units.h"
#include "score/my_maskedit.h"
#include "score/w_jsq_by.h"
#include "score/year_score_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace score {

namespace {

void place(QWidget *control, const Geometry &g) { rt::placeControl(control, g.x, g.y, g.width, g.height); }

struct LabelSpec {
    const char *name;
    const char *text;
    Geometry geometry;
};
// In the window's order of creation.
constexpr LabelSpec kLabels[] = {
    {"st_4", "大三成绩", {1527, 548, 320, 60}},
    {"st_3", "大二成绩", {1527, 448, 320, 72}},
    {"st_2", "大一成绩", {1527, 344, 320, 60}},
};

struct EditSpec {
    const char *name;
    Geometry geometry;
};
// Listed third, second, first year, matching kLabels. Index i pairs with the edits array in the
// constructor (em_c3, em_c2, em_c1), so both must be reordered together.
constexpr EditSpec kEarlierYears[] = {
    {"em_c3", {1851, 536, 219, 96}},
    {"em_c2", {1851, 432, 219, 96}},
    {"em_c1", {1851, 324, 224, 96}},
};

constexpr Geometry kByCj{2272, 332, 635, 144};
constexpr Geometry kByDj{2272, 484, 635, 144};
constexpr Geometry kFrameEarlier{1504, 276, 745, 368};
constexpr Geometry kFrameResult{2240, 276, 699, 368};

constexpr long kFieldBack = rt::rgb(166, 202, 240);

// Ahead of the window's own sequence, which starts at 40.
constexpr int kEarlierYearTabs[] = {10, 20, 30};

} // namespace

GraduationPanel::GraduationPanel(QWidget *window) : QObject(window)
{
    for (const LabelSpec &def : kLabels)
        graduationLabel(window, def.name, def.text, 10, 400, rt::rgb(0, 0, 0), def.geometry);

    my_maskedit **edits[] = {&em_c3, &em_c2, &em_c1};
    for (int i = 0; i < 3; ++i) {
        auto *edit = graduationScoreEdit(window, kEarlierYears[i].name, 12, kEarlierYears[i].geometry);
        // The panel only passes the edit's change on as earlierYearChanged. Nothing is recomputed
        // until attachTo connects that signal to the window.
        connect(edit, &my_maskedit::modified, this, &GraduationPanel::earlierYearChanged);
        *edits[i] = edit;
    }

    em_by_cj = graduationScoreEdit(window, "em_by_cj", 24, kByCj);
    rt::setTextColor(em_by_cj, rt::rgb(128, 0, 0));

    sle_by_dj = graduationGradeField(window, 24, 700, kFieldBack, kByDj);

    // The results take a click but are no tab stops.
    em_by_cj->setFocusPolicy(Qt::ClickFocus);
    sle_by_dj->setFocusPolicy(Qt::ClickFocus);
    QWidget::setTabOrder(em_c1, em_c2);
    QWidget::setTabOrder(em_c2, em_c3);

    // The frames lie behind the controls they frame.
    auto *gb_1 = new QGroupBox(QStringLiteral("毕业成绩"), window);
    gb_1->setObjectName(QStringLiteral("gb_1"));
    gb_1->setFont(rt::font(QStringLiteral("Arial"), 9));
    rt::setTextColor(gb_1, rt::rgb(0, 0, 255));
    place(gb_1, kFrameResult);
    auto *gb_2 = new QGroupBox(window);
    gb_2->setObjectName(QStringLiteral("gb_2"));
    place(gb_2, kFrameEarlier);
    for (QGroupBox *frame : {gb_1, gb_2}) {
        frame->setFocusPolicy(Qt::NoFocus);
        frame->lower();
    }
}

void GraduationPanel::refresh(int fourthYearTotal)
{
    const common::GraduationResult result = common::fourthYearGraduation(em_c1->value(), em_c2->value(), em_c3->value(),
                                                                         fourthYearTotal);
    em_by_cj->setText(QString::number(result.score));
    showGrade(sle_by_dj, result.grade);
}

void GraduationPanel::attachTo(YearScoreWindow *window)
{
    // The hook holds a QPointer, so a total that arrives after the panel has been deleted is
    // ignored instead of reaching a freed object.
    window->setTotalHook([panel = QPointer<GraduationPanel>(this)](int yearTotal) {
        if (panel)
            panel->refresh(yearTotal);
    });
    // The chain is: earlier-year edit modified, then the window's xn, then the total hook, then
    // refresh. The window is the connection's context, so the connection ends when the window is
    // destroyed.
    connect(this, &GraduationPanel::earlierYearChanged, window, [window] { window->xn(); });
    my_maskedit *const edits[] = {em_c1, em_c2, em_c3};
    // This array is in ascending years, unlike the constructor's, so em_c1, em_c2 and em_c3 get
    // 10, 20 and 30.
    for (int i = 0; i < 3; ++i)
        window->addTabStop(edits[i], kEarlierYearTabs[i]);
    // A value of 0 makes applyTabOrder give the result fields click focus only, which keeps them
    // out of the chain.
    window->addTabStop(em_by_cj, 0);
    window->addTabStop(sle_by_dj, 0);
}

// The order matters: the window already holds its own tab stops, from 40 up, before the panel adds
// its stops and hook. The caller owns the returned window through its parent.
YearScoreWindow *createFourthYearWindow(QWidget *parent)
{
    auto *window = new YearScoreWindow(yearParameters(4), parent);
    auto *panel = new GraduationPanel(window);
    panel->attachTo(window);
    return window;
}

} // namespace score
