#pragma once

// The time one operation on the printing system may wait for the scheduler, all its requests together: the
// operation's requests go over a connection of the budget's own, made and waited on within the budget, and once
// the budget is spent libcups's shared connection (the one Qt's print support uses) is pointed at no scheduler, so
// that every further request fails at once. A scheduler that trickles its answer never lets a wait time out: at
// the end of the budget every connection to it is shut down, Qt's too, as if it had dropped them.

#include <cups/http.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>

#include <chrono>
#include <memory>

namespace printer {

class ConnectionCutter;

class SchedulerBudget {
public:
    // One operation, or one step of an open dialog, waits this long at most for the scheduler; once it is over,
    // what is still under way ends within a fraction of a second.
    static constexpr std::chrono::milliseconds kTime{3000};

    explicit SchedulerBudget(std::chrono::milliseconds time = kTime);
    // Drops the shared connection (a wait cut short may still get its answer later) and lets libcups reach the
    // scheduler again.
    ~SchedulerBudget();
    SchedulerBudget(const SchedulerBudget &) = delete;
    SchedulerBudget &operator=(const SchedulerBudget &) = delete;

    // A connection to the scheduler of this budget's own, bound to it; null once the time is spent, or when the
    // scheduler takes no connection within it.
    http_t *connection();
    bool spent() const;
    // Gives a dialog's next step the whole time again; a budget cut off stays so.
    void restart();
    // Between two steps of a dialog nothing waits for the scheduler: its connections are left alone.
    void pause();

private:
    static int onTimeout(http_t *http, void *data);
    void bind(http_t *http);
    void cutOff();

    std::chrono::milliseconds time_;
    QDeadlineTimer deadline_;
    http_t *http_ = nullptr;
    bool cutOff_ = false;
    QByteArray server_; // the scheduler, while libcups is cut off from it
    std::unique_ptr<ConnectionCutter> cutter_;
};

// While a dialog is open: each step (the work of one pass of the event loop, from the first event after a wait
// for events up to the next wait) has a budget's time anew.
class DialogSteps : public QObject {
public:
    explicit DialogSteps(SchedulerBudget *budget);
    ~DialogSteps() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SchedulerBudget *budget_;
    bool inStep_ = false;
};

} // namespace printer
