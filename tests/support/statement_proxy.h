#pragma once
// A loopback proxy in front of the test's PostgreSQL server, in a thread of its own: it passes every
// connection's traffic both ways and, once told, loses the next statement that begins with given words
// one of two ways, then closes that connection, as a server restart or a network fault at that moment
// does: it passes the statement on and drops the server's answer (the statement was carried out), or
// drops the statement itself (it never reached the server).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class StatementProxy {
public:
    enum class Lose { Answer, Statement };

    // Passes connections on to the server on 127.0.0.1:serverPort; by default the test's own server,
    // the one TestDataSource started.
    explicit StatementProxy(int serverPort = testServerPort());
    ~StatementProxy();
    StatementProxy(const StatementProxy &) = delete;
    StatementProxy &operator=(const StatementProxy &) = delete;

    // Listens on a free port of 127.0.0.1; false with error() when it cannot.
    bool start();
    int port() const { return port_; }
    QString error() const { return error_; }

    // The next statement on any connection whose text begins with `words` (in any case) is lost as
    // `how` says; where `after` is given, the next one once a statement beginning with `after` has
    // passed. `afterwards` runs in the proxy's thread once it is lost (the server's answer came, or the
    // server's end of the connection is closed), before the client's end is closed.
    void loseNext(const QByteArray &words, Lose how, std::function<void()> afterwards = {},
                  const QByteArray &after = {});
    // How many statements were lost so far.
    int lost() const { return lost_; }
    // From now on every new connection is closed as soon as it is made: the server cannot be reached.
    void refuseConnections(bool refuse) { refusing_ = refuse; }

    static int testServerPort();

private:
    struct Pair;
    void run();
    // Passes on what `from` sent; false once the pair is to be closed.
    bool pass(Pair &pair, bool fromClient);

    int serverPort_;
    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    QString error_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refusing_{false};
    std::atomic<int> lost_{0};

    std::mutex mutex_; // guards the order below
    QByteArray words_;
    QByteArray after_; // empty once it has passed
    Lose how_ = Lose::Answer;
    std::function<void()> afterwards_;
};
