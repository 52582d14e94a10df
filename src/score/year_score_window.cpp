/*
 * One study year's score window, built from that year's YearParameters. It has a row per test item
 * (label, unit, input, score), the sex choice, the total and grade, the bonus and penalty boxes,
 * and the settings and close buttons. openEvent reads the year's settings row into dw_4, and
 * checked() enables only the rows tested for the current sex. Leaving an input scores its row
 * through scoreRow: height and weight through sg and a weight-limit lookup, vital capacity through
 * its own rule, the rest through band tables. Each score then recomputes the total in xn, which
 * also feeds the optional total hook. The flags settingEnabled_, placingFocus_ and walking_ change
 * or suppress scoring while the window moves the focus or enables controls itself.
 */
#include "score/year_score_window.h"

#include "common/band_tables.h"
#include "common/grade_scale.h"
#include "common/height_weight.h"
#include "common/weight_limits.h"
#include "common/year_total.h"
#include "runtime/busy_cursor.h"
#include "runtime/colors.h"
#include "runtime/fonts.h"
#include "runtime/messagebox.h"
#include "runtime/static_text.h"
#include "runtime/units.h"
#include "score/my_maskedit.h"
#include "settings/w_xm_dx.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace score {

namespace {

using common::TestItem;

constexpr long kItemLabelColor = rt::rgb(0, 0, 128);
constexpr long kUnitLabelColor = rt::rgb(128, 0, 0);
constexpr long kFrameTitleColor = rt::rgb(0, 0, 255);
constexpr long kEditBack = rt::rgb(166, 202, 240);

// These values index both kRows and rows_, so their order must match kRows.
enum RowIndex { kHeight, kWeight, kStep, kRun1000, kRun800, kVital, kRun50, kJump, kReach, kSitUps, kGrip };

struct RowSpec {
    TestItem item;
    const char *label;
    const char *labelText;
    int labelWidth;
    const char *unit; // null: the item has no unit label
    const char *unitText;
    const char *input;
    const char *score; // null: the height row's score stands in the weight row
};

// Top to bottom, as the inputs follow each other in the Tab sequence.
constexpr std::array<RowSpec, 11> kRows = {{
    {TestItem::HeightStandardWeight, "st_s1", "身高", 343, "st_13", "厘米", "em_s1", nullptr},
    {TestItem::HeightStandardWeight, "st_s2", "体重", 343, "st_14", "公斤", "em_s2", "em_s_t"},
    {TestItem::StepTest, "st_t", "台阶试验", 343, nullptr, nullptr, "em_t", "em_t_t"},
    {TestItem::Run1000, "st_1", "1000米跑（男）", 393, "st_11", "分.秒", "em_1", "em_1_t"},
    {TestItem::Run800, "st_8", "800米跑（女）", 366, "st_88", "分.秒", "em_8", "em_8_t"},
    {TestItem::VitalCapacityIndex, "st_f", "肺活量", 343, nullptr, nullptr, "em_f", "em_f_t"},
    {TestItem::Run50, "st_5", "50米跑", 343, "st_55", "秒", "em_5", "em_5_t"},
    {TestItem::StandingLongJump, "st_l", "立定跳远", 343, "st_ll", "厘米", "em_l", "em_l_t"},
    {TestItem::SitAndReach, "st_z", "坐位体前屈", 343, "st_zz", "厘米", "em_z", "em_z_t"},
    {TestItem::SitUps, "st_y", "仰卧起坐（女）", 393, "st_yy", "（次/1分钟）", "em_y", "em_y_t"},
    {TestItem::GripIndex, "st_w", "握力体重指数", 343, nullptr, nullptr, "em_w", "em_w_t"},
}};

// The edits a change of sex walks through: the inputs in tab order without the vital capacity,
// which follows the weight.
constexpr std::array<int, 10> kSexWalk = {kHeight, kWeight, kStep,  kRun1000, kRun800,
                                          kRun50,  kJump,   kReach, kSitUps,  kGrip};

// The rows the settings switch on and off.
constexpr std::array<int, 8> kOptionalRows = {kStep, kRun1000, kRun800, kRun50, kJump, kReach, kGrip, kSitUps};

// Inputs emptied when the window opens, in this order.
constexpr std::array<int, 11> kClearedOnOpen = {kHeight,  kWeight, kReach, kRun50,  kJump, kStep,
                                                kRun1000, kRun800, kVital, kSitUps, kGrip};

constexpr std::array<const char *, 4> kBonusNames = {"cbx_1", "cbx_2", "cbx_3", "cbx_4"};
constexpr std::array<const char *, 4> kBonusTexts = {
    "1、出勤率达到98%，并认真锻炼。（加５分）",
    "2、获等级运动员称号。（加５分）",
    "3、比赛获名次。（加５分）",
    "4、学生体育干部工作认真负责。（加５分）",
};

void place(QWidget *control, const Geometry &g) { rt::placeControl(control, g.x, g.y, g.width, g.height); }

QString text(const char *s) { return QString::fromUtf8(s); }

// A label drawn greyed while disabled.
QLabel *makeLabel(QWidget *parent, const char *name, const char *caption, int points, long color)
{
    QLabel *label = rt::plainLabel(text(caption), parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(rt::font(QStringLiteral("Arial"), points));
    rt::setTextColor(label, color);
    // setTextColor gives the label a fixed colour. Putting the application's disabled text colour
    // back into the Disabled group makes a disabled label draw greyed instead of in that colour.
    QPalette pal = label->palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText,
                 QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(pal);
    return label;
}

QGroupBox *makeFrame(QWidget *parent, const char *name, const char *title, int points, int weight, long color,
                     const Geometry &g)
{
    auto *box = new QGroupBox(text(title), parent);
    box->setObjectName(QLatin1String(name));
    box->setFont(rt::font(QStringLiteral("Arial"), points, weight));
    rt::setTextColor(box, color);
    box->setFocusPolicy(Qt::NoFocus);
    place(box, g);
    return box;
}

QCheckBox *makeBox(QWidget *parent, const char *name, const char *caption, const Geometry &g)
{
    auto *box = new QCheckBox(text(caption), parent);
    box->setObjectName(QLatin1String(name));
    box->setFont(rt::font(QStringLiteral("Arial"), 9));
    rt::setTextColor(box, rt::syscolor::WindowText);
    place(box, g);
    return box;
}

QPushButton *makeButton(QWidget *parent, const char *name, const char *caption, int points, const Geometry &g)
{
    auto *button = new QPushButton(text(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(rt::font(QStringLiteral("Arial"), points));
    button->setAutoDefault(false);
    button->setDefault(false);
    place(button, g);
    return button;
}

QRadioButton *makeRadio(QWidget *parent, const char *name, const char *caption, long color, const Geometry &g)
{
    auto *radio = new QRadioButton(text(caption), parent);
    radio->setObjectName(QLatin1String(name));
    radio->setFont(rt::font(QStringLiteral("Arial"), 14, 700));
    rt::setTextColor(radio, color);
    radio->setFocusPolicy(Qt::ClickFocus); // chosen with the mouse, no tab stop
    place(radio, g);
    return radio;
}

} // namespace

// createControls must run first, because applyTabOrder works on the tab stops it fills in.
YearScoreWindow::YearScoreWindow(const YearParameters &parameters, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), params_(parameters)
{
    setObjectName(QLatin1String(params_.className));
    setWindowTitle(text(params_.title));
    rt::setBackColor(this, rt::syscolor::ButtonFace);
    rt::sizeWindow(this, params_.width, params_.height);
    createControls();
    applyTabOrder();
}

void YearScoreWindow::createControls()
{
    const ItemPanelLayout &p = params_.panel;
    const RightPanelLayout &r = params_.right;

    // The frames are collected so they can all be lowered behind their controls once everything
    // exists.
    std::vector<QGroupBox *> frames;
    frames.push_back(makeFrame(this, "gb_4", "项目成绩", 8, 400, kFrameTitleColor, p.gb_4));

    QLabel *st_111 = makeLabel(this, "st_111", "成绩（分）", 9, rt::syscolor::WindowText);
    place(st_111, p.st_111);

    for (int i = 0; i < int(kRows.size()); ++i) {
        const RowSpec &row = kRows[i];
        Row &rw = rows_[i];
        // Rows are 100 units apart. For example, the grip row (index 10) sits at p.inputY + 1000.
        const int dy = 100 * i;
        rw.label = makeLabel(this, row.label, row.labelText, 8, kItemLabelColor);
        // Only the weight row's label has its own x, and only the height row's unit has its own y
        // and size.
        rt::placeControl(rw.label, i == kWeight ? p.weightLabelX : p.labelX, p.labelY + dy, row.labelWidth, 56);
        if (row.unit) {
            rw.unit = makeLabel(this, row.unit, row.unitText, 8, kUnitLabelColor);
            if (i == kHeight)
                rt::placeControl(rw.unit, p.unitX, p.heightUnitY, 247, 60);
            else
                rt::placeControl(rw.unit, p.unitX, p.unitY + dy, 343, 56);
        }
        rw.input = new my_maskedit(this, my_maskedit::Mask::Input);
        rw.input->setObjectName(QLatin1String(row.input));
        rt::placeControl(rw.input, p.inputX, p.inputY + dy, 251, 80);
        // Each input's losefocus scores its own row, through inputLeft with the captured index.
        connect(rw.input, &my_maskedit::losefocus, this, [this, i] { inputLeft(i); });
        // The height row gets no score edit; its result is shown in the weight row's em_s_t.
        if (row.score) {
            rw.score = new my_maskedit(this, my_maskedit::Mask::Score);
            rw.score->setObjectName(QLatin1String(row.score));
            rt::placeControl(rw.score, p.scoreX, p.scoreY + dy, 210, 80);
        }
    }
    // The height edit's own getfocus selects the whole text again, as the edit class does.
    connect(rows_[kHeight].input, &my_maskedit::getfocus, rows_[kHeight].input, &QLineEdit::selectAll);

    frames.push_back(makeFrame(this, "gb_sex", "性别", 8, 400, kFrameTitleColor, r.gb_sex));
    rb_sex_man = makeRadio(this, "rb_sex_man", "男", rt::rgb(0, 0, 128), r.rb_sex_man);
    rb_sex_woman = makeRadio(this, "rb_sex_woman", "女", rt::rgb(128, 0, 128), r.rb_sex_woman);
    auto *sexGroup = new QButtonGroup(this);
    sexGroup->addButton(rb_sex_man);
    sexGroup->addButton(rb_sex_woman);
    rb_sex_man->setChecked(true);
    connect(rb_sex_man, &QRadioButton::clicked, this, &YearScoreWindow::sexClicked);
    connect(rb_sex_woman, &QRadioButton::clicked, this, &YearScoreWindow::sexClicked);

    frames.push_back(makeFrame(this, "gb_6", params_.title, 8, 400, kFrameTitleColor, r.gb_6));
    em_xn_t = new my_maskedit(this, my_maskedit::Mask::Score);
    em_xn_t->setObjectName(QStringLiteral("em_xn_t"));
    em_xn_t->setFont(rt::font(QStringLiteral("Arial"), 26, 700));
    rt::setTextColor(em_xn_t, rt::rgb(128, 0, 0));
    place(em_xn_t, r.em_xn_t);
    sle_dj = new QLineEdit(this);
    sle_dj->setObjectName(QStringLiteral("sle_dj"));
    sle_dj->setFont(rt::font(QStringLiteral("Arial"), 26, 700));
    rt::setTextColor(sle_dj, rt::syscolor::WindowText);
    rt::setBackColor(sle_dj, kEditBack);
    place(sle_dj, r.sle_dj);

    frames.push_back(makeFrame(this, "gb_3", "加分", 9, 700, rt::rgb(255, 0, 255), r.gb_3));
    for (int i = 0; i < 4; ++i) {
        cbx_bonus[i] = makeBox(this, kBonusNames[i], kBonusTexts[i], r.cbx[i]);
        // Each box click recomputes the total straight away, without rescoring any item.
        connect(cbx_bonus[i], &QCheckBox::clicked, this, [this] { xn(); });
    }
    frames.push_back(makeFrame(this, "gb_5", "降分", 9, 700, rt::rgb(255, 0, 0), r.gb_5));
    cbx_59 = makeBox(this, "cbx_59", "无故缺勤超1/10或病、事假超1/3。（最高为５９分）", r.cbx_59);
    connect(cbx_59, &QCheckBox::clicked, this, [this] { xn(); });

    cb_2 = makeButton(this, "cb_2", "项目设置", 9, r.cb_2);
    connect(cb_2, &QPushButton::clicked, this, &YearScoreWindow::settingsClicked);
    cb_1 = makeButton(this, "cb_1", "关闭", 8, r.cb_1);
    connect(cb_1, &QPushButton::clicked, this, &QWidget::close);

    // The frames lie behind the controls they frame.
    for (QGroupBox *frame : frames)
        frame->lower();

    // The Tab sequence; among equal values the order listed here.
    const TabScheme &t = params_.tabs;
    // sequence records the order stops are listed here and breaks ties between equal tab values.
    // In years 1 to 3 the grip input and cb_2 both have value 12, and the input wins because it is
    // listed first. em_xn_t, sle_dj and cb_1 all have 27 and keep the order listed.
    int sequence = 0;
    for (int i = 0; i < int(rows_.size()); ++i)
        tabStops_.push_back({t.firstInput + i * t.inputStep, sequence++, rows_[i].input});
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (rows_[i].score)
            tabStops_.push_back({t.scoreEdits[i], sequence++, rows_[i].score});
    }
    for (int i = 0; i < 4; ++i)
        tabStops_.push_back({t.boxes[i], sequence++, cbx_bonus[i]});
    tabStops_.push_back({t.boxes[4], sequence++, cbx_59});
    tabStops_.push_back({t.cb_2, sequence++, cb_2});
    tabStops_.push_back({t.em_xn_t, sequence++, em_xn_t});
    tabStops_.push_back({t.sle_dj, sequence++, sle_dj});
    tabStops_.push_back({t.cb_1, sequence++, cb_1});
}

void YearScoreWindow::addTabStop(QWidget *control, int tabValue)
{
    // A stop added later sorts after every earlier stop with the same value. The whole chain is
    // rebuilt each time.
    tabStops_.push_back({tabValue, int(tabStops_.size()), control});
    applyTabOrder();
}

void YearScoreWindow::applyTabOrder()
{
    // The sort works on a copy, so tabStops_ keeps its listing order for firstTabStop and for the
    // sequences of later stops.
    std::vector<TabStop> order = tabStops_;
    std::stable_sort(order.begin(), order.end(), [](const TabStop &a, const TabStop &b) {
        return a.value != b.value ? a.value < b.value : a.sequence < b.sequence;
    });
    QWidget *previous = nullptr;
    for (const TabStop &stop : order) {
        // A stop with value 0 or less gets click focus only and is left out of the chain. Controls
        // not in tabStops_, such as the sex radios, keep their own policy.
        stop.control->setFocusPolicy(stop.value > 0 ? Qt::StrongFocus : Qt::ClickFocus);
        if (stop.value <= 0)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, stop.control);
        previous = stop.control;
    }
}

// Uses the same ordering as applyTabOrder, but only finds the smallest stop. With the graduation
// panel attached, em_c1 (value 10) comes first. Returns null when no stop has a positive value.
QWidget *YearScoreWindow::firstTabStop() const
{
    const TabStop *first = nullptr;
    for (const TabStop &stop : tabStops_) {
        if (stop.value > 0
            && (!first || stop.value < first->value || (stop.value == first->value && stop.sequence < first->sequence)))
            first = &stop;
    }
    return first ? first->control : nullptr;
}

common::Sex YearScoreWindow::sex() const { return rb_sex_man->isChecked() ? common::Sex::Male : common::Sex::Female; }

void YearScoreWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centring and first focus happen only on the first show, not each time the window is shown
    // again.
    if (shown_)
        return;
    shown_ = true;
    rt::centerOnScreen(this);
    if (QWidget *first = firstTabStop())
        first->setFocus(Qt::OtherFocusReason);
}

void YearScoreWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager: the same as "关闭".
    event->accept();
}

// ---- opening and the settings button

long YearScoreWindow::retrieveSelection()
{
    // retrieve returns the number of rows read for the year's code: 0 when the year has no
    // settings row, negative on a read error.
    dw_4.setTransObject(rt::sqlca());
    return dw_4.retrieve(QLatin1String(params_.studyYearCode));
}

void YearScoreWindow::copyFlags()
{
    // The flags come from dw_4's current row.
    const long current = dw_4.getRow();
    for (int i = 0; i < common::kItemFlagCount; ++i)
        selection_.flags[i] = dw_4.getItemString(current, QLatin1String(common::kItemFlagColumns[i]));
}

void YearScoreWindow::showMessage(const Message &message) { rt::messageBox(text(message.title), text(message.text)); }

bool YearScoreWindow::openEvent()
{
    // Returns false when the window must not open. The loop runs until a settings row exists,
    // reopening the settings window after each missing-row message.
    long rowNumber = retrieveSelection();
    while (rowNumber < 1) {
        if (rowNumber < 0) {
            // A data source that cannot be read: the settings window could not help.
            rt::messageBox(QStringLiteral("错误"), dw_4.lastError(), rt::Icon::StopSign);
            return false;
        }
        showMessage(params_.setUpFirst);
        // The result is cleared before the settings window opens, so a value left from an earlier
        // use cannot read as a failed Save.
        rt::message().doubleParm = 0;
        if (rt::windows().open(QLatin1String(params_.settingsWindow), parentWidget()) < 0)
            return false; // no settings window to set the year up in
        const bool saveFailed = rt::message().doubleParm == settings::kClosedAfterFailedSave;
        // The row may be there all the same: stored by an earlier Save of that window, or by another PC.
        rowNumber = retrieveSelection();
        if (rowNumber < 1 && saveFailed)
            return false; // the row cannot be stored, and the settings window has said why
    }
    copyFlags();
    checked();
    // The inputs are emptied after checked(), so disabled rows are emptied too.
    for (int i : kClearedOnOpen)
        rows_[i].input->setText(QString());
    return true;
}

void YearScoreWindow::settingsClicked()
{
    // Whatever the settings window returns, the row is read again, and only an error or a missing
    // row is reported.
    rt::windows().open(QLatin1String(params_.settingsWindow), this);
    const long rowNumber = retrieveSelection();
    if (rowNumber < 0) {
        rt::messageBox(QStringLiteral("错误"), dw_4.lastError(), rt::Icon::StopSign);
        return;
    }
    if (rowNumber == 0) {
        showMessage(params_.setUpFirst);
        return;
    }
    copyFlags();
    checked();
}

// ---- tested items

long YearScoreWindow::checked()
{
    // Enabling or disabling an input can move the focus away from it. inputLeft ignores the
    // resulting losefocus while this flag is set.
    settingEnabled_ = true;
    const common::TestedItems tested = common::testedItems(selection_, sex());
    for (int i : kOptionalRows) {
        // tested is indexed by item, not by row. The height and weight rows share one item and are
        // not optional here, so they are never disabled.
        const bool on = tested[common::indexOf(kRows[i].item)];
        Row &rw = rows_[i];
        rw.label->setEnabled(on);
        if (rw.unit)
            rw.unit->setEnabled(on);
        rw.input->setEnabled(on);
        // Every optional row has a score edit, so this call always has one to act on.
        rw.score->setEnabled(on);
    }
    settingEnabled_ = false;
    return 0;
}

// ---- total and grade

int YearScoreWindow::xn()
{
    common::YearTotalInput in;
    for (const Row &rw : rows_) {
        if (!rw.score)
            continue;
        // The row index comes from the position of rw in rows_. The height row was skipped above,
        // so the shared height-weight item is counted once, through the weight row.
        const int item = common::indexOf(kRows[&rw - rows_.data()].item);
        // Whether an item counts follows the enabled state that checked() set.
        in.counted[item] = rw.score->isEnabled();
        // A disabled score edit is not read.
        in.scores[item] = in.counted[item] ? rw.score->value() : 0.0f;
    }
    for (int i = 0; i < 4; ++i)
        in.bonus[i] = cbx_bonus[i]->isChecked();
    in.absence = cbx_59->isChecked();

    const common::YearTotal total = common::yearTotal(in);
    if (total.grade.color)
        rt::setTextColor(sle_dj, *total.grade.color);
    em_xn_t->setText(QString::number(total.score));
    sle_dj->setText(total.grade.word);
    // The hook is set only when a GraduationPanel is attached; it receives each new total.
    if (totalHook_)
        totalHook_(total.score);
    return 0;
}

// ---- scoring

void YearScoreWindow::inputLeft(int rowIndex)
{
    // Focus moved by the window itself (enabling rows, or placing the focus after a sex change)
    // does not score a row.
    if (settingEnabled_ || placingFocus_)
        return;
    scoreRow(rowIndex);
}

void YearScoreWindow::scoreRow(int rowIndex)
{
    switch (rowIndex) {
    case kHeight:
        sg();
        break;
    case kWeight:
        sg();
        scoreVitalCapacity(); // the index divides by the weight
        break;
    case kVital:
        scoreVitalCapacity();
        break;
    default:
        scoreBandItem(rowIndex);
        break;
    }
}

void YearScoreWindow::scoreBandItem(int rowIndex)
{
    Row &rw = rows_[rowIndex];
    const int points = common::scoreItem(kRows[rowIndex].item, sex(), rw.input->value());
    rw.score->setText(QString::number(points));
    xn();
}

void YearScoreWindow::scoreVitalCapacity()
{
    const common::VitalCapacityScore s = common::scoreVitalCapacity(rows_[kVital].input->value(),
                                                                    rows_[kWeight].input->value(), sex());
    if (s.missingWeight) {
        // The score shown before stays, and the total is not recomputed.
        showMessage(params_.missingWeight);
        return;
    }
    rows_[kVital].score->setText(QString::number(s.points));
    xn();
}

int YearScoreWindow::sg()
{
    using Outcome = common::HeightWeightScore::Outcome;
    // Shows a busy cursor during the lookup. During a sex change it keeps the last answer for the
    // same sex and height, so scoring the height row and then the weight row queries the weight
    // limits only once.
    const auto lookup = [this](common::Sex sex, float height) {
        rt::BusyCursor busy;
        if (!walking_)
            return common::lookupWeightLimits(sex, height);
        if (!walkLookup_ || walkLookup_->sex != sex || walkLookup_->height != height)
            walkLookup_ = WalkLookup{sex, height, common::lookupWeightLimits(sex, height)};
        return walkLookup_->answer;
    };
    const common::HeightWeightScore r = common::scoreHeightWeight(
        {rows_[kHeight].input->value(), rows_[kWeight].input->value()}, sex(), lookup);
    // h and w are updated on every call, but z1 to z4 only when the pair was scored; otherwise
    // they keep the limits from the last scored pair.
    h = r.body.height;
    w = r.body.weight;
    if (r.outcome == Outcome::Scored) {
        z1 = r.limits[0];
        z2 = r.limits[1];
        z3 = r.limits[2];
        z4 = r.limits[3];
    }
    // The score and the total are updated before any message, so they already show the result of a
    // failed lookup.
    rows_[kWeight].score->setText(QString::number(r.points));
    xn();

    // A weight is judged only against the row of its own height; without one it scores 0 and says so.
    QString problem;
    rt::Icon icon = rt::Icon::Exclamation;
    if (r.outcome == Outcome::NoRow || r.outcome == Outcome::InvalidRow) {
        problem = QStringLiteral("体重标准中没有身高 %1 厘米的数据，身高标准体重按0分计。").arg(r.wholeHeight());
    } else if (r.outcome == Outcome::QueryFailed) {
        problem = r.error;
        icon = rt::Icon::StopSign;
    }
    if (!problem.isEmpty()) {
        // A change of sex looks the same height up twice: one message is enough.
        if (walking_ && walkMessages_.contains(problem))
            return 0;
        if (walking_)
            walkMessages_.append(problem);
        rt::messageBox(QStringLiteral("错误"), problem, icon);
    }
    return 0;
}

// ---- change of sex

void YearScoreWindow::sexClicked()
{
    // The walk of the focus through the inputs, made as explicit calls: an edit that would take the
    // focus (an enabled one, under the previous sex) has the one before it scored as it is left.
    walking_ = true;
    walkMessages_.clear();
    walkLookup_.reset();
    // scored[k] marks walk positions already scored in the first pass, so the second pass scores
    // each row exactly once.
    std::array<bool, kSexWalk.size()> scored{};
    int holder = -1; // position in the walk of the edit that would hold the focus
    // Enabled states still reflect the previous sex, but sex() already reads the new one. For
    // example, with only walk positions 0, 1, 2 and 5 enabled, positions 0, 1 and 2 are scored as
    // the walk passes them. Position 5 stays the holder, and the second pass scores it along with
    // every disabled position.
    for (int k = 0; k < int(kSexWalk.size()); ++k) {
        if (!rows_[kSexWalk[k]].input->isEnabled())
            continue;
        if (holder >= 0) {
            scoreRow(kSexWalk[holder]);
            scored[holder] = true;
        }
        holder = k;
    }
    // Then what the walk left out: the edit it ended in and the disabled ones, under the new sex.
    for (int k = 0; k < int(kSexWalk.size()); ++k) {
        if (!scored[k])
            scoreRow(kSexWalk[k]);
    }
    // checked() applies the new sex's rows, and xn then counts the total over those rows.
    checked();
    xn();
    // Cleared before the focus is placed, so lookups and messages behave normally again after the
    // walk.
    walking_ = false;

    if (holder >= 0) {
        my_maskedit *edit = rows_[kSexWalk[holder]].input;
        if (edit->isEnabled()) {
            // While the flag is set, the losefocus of whichever edit gives up the focus is
            // ignored, so placing the focus scores nothing.
            placingFocus_ = true;
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            placingFocus_ = false;
        }
    }
}

} // namespace score
