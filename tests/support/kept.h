#pragma once
// Whatever a test starts or makes, it owns until it is gone, however the test ends. A process or a folder handed
// over here is known to a watcher of the test process's own (the tests' keeper, fm_test_keeper, started at the
// first hand-over), which outlives the test only to end what is still handed over once the test has ended: it
// sends each process its signal and continues it (a frozen one acts on no signal until then), kills it where it
// has not ended within 10 s, and then removes the folders. An interrupt, a terminate or a hang-up of the test
// (SIGINT, SIGTERM, SIGHUP) has the watcher do so at once, and the test then ends by its signal as it would have;
// a test killed outright, or crashed, is seen to end by the watcher itself. A test that ends as planned ends its
// processes and removes its folders itself, and gives them back.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace kept {

// What was handed over; given back by release() or at the end of the object.
class Handover {
public:
    Handover() = default;
    ~Handover() { release(); }
    Handover(Handover &&other) noexcept;
    Handover &operator=(Handover &&other) noexcept;
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

    void release();

private:
    friend Handover process(pid_t pid, int stopSignal);
    friend Handover folder(const QString &path);
    explicit Handover(QByteArray request);

    QByteArray request_;
    pid_t owner_ = 0; // the process that handed it over
};

// A process of the test's (its child, or one it started otherwise), ended by `stopSignal`.
Handover process(pid_t pid, int stopSignal);
// A folder, removed with all it holds.
Handover folder(const QString &path);

} // namespace kept

// A temporary folder as QTemporaryDir makes one (in TMPDIR, or by the template given), handed over for as long as
// it lives.
class KeptFolder : public QTemporaryDir {
public:
    KeptFolder() : kept_(kept::folder(path())) {}
    explicit KeptFolder(const QString &templatePath) : QTemporaryDir(templatePath), kept_(kept::folder(path())) {}
    // Removed before it is given back.
    ~KeptFolder() { remove(); }

private:
    kept::Handover kept_;
};
