/*
 * Runs a private mosquitto broker for a test, and a subscriber that records what is published to
 * it. The broker constructor picks a free loopback port and writes a config into its folder, with
 * a hashed password file when logins are given. start then forks the broker and polls the port
 * until it accepts, and stop or the destructor ends it. The subscriber connects, subscribes to
 * every topic and collects messages only while waitFor pumps the client's loop.
 */
#include "mosquitto_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace zepral::testing {
namespace {

using namespace std::chrono_literals;

// True only when a connect to the loopback port succeeds; the socket is closed either way.
bool accepting(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// argv[0] must be a full path, since execv does not search PATH; returns the exit status, 127 when
// exec failed and -1 when a signal ended the child.
int run(const std::vector<std::string>& argv) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Binding to port zero lets the kernel choose an unused port, read back by getsockname; the socket
// is closed before returning, so the broker binds that port afresh.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        ADD_FAILURE() << "no free port: " << std::strerror(errno);
    ::close(fd);
    return ntohs(a.sin_port);
}

mosquittoBroker::mosquittoBroker(std::vector<login> logins) : port_(freePort()) {
    std::string conf = "listener " + std::to_string(port_) +
                       " 127.0.0.1\npersistence false\nlog_dest file " + (dir_ / "broker.log") +
                       "\nlog_type all\n";
    // As root it would become the mosquitto user, who cannot enter the test's folder.
    if (::geteuid() == 0)
        conf += "user root\n";
    if (logins.empty()) {
        conf += "allow_anonymous true\n";
    } else {
        // Written in the clear and hashed in place: no password on a command line.
        std::string plain;
        for (const auto& l : logins)
            plain += l.user + ":" + l.password + "\n";
        dir_.write("passwd", plain);
        ::chmod((dir_ / "passwd").c_str(), 0600);
        // mosquitto_passwd -U rewrites the file in place, replacing each plain password with its
        // hash.
        EXPECT_EQ(run({"/usr/bin/mosquitto_passwd", "-U", dir_ / "passwd"}), 0);
        conf += "allow_anonymous false\npassword_file " + (dir_ / "passwd") + "\n";
    }
    dir_.write("mosquitto.conf", conf);
    start();
}

mosquittoBroker::~mosquittoBroker() {
    stop();
}

void mosquittoBroker::start() {
    // A running broker is left alone; stop resets pid_ to -1 so a later start launches it again.
    if (pid_ > 0)
        return;
    const std::string conf = dir_ / "mosquitto.conf";
    pid_ = ::fork();
    if (pid_ == 0) {
        // Its warning about running as root, and anything else it says, to its log.
        int log = ::open((dir_ / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execl("/usr/sbin/mosquitto", "mosquitto", "-c", conf.c_str(), nullptr);
        ::_exit(127);
    }
    // Up to 500 tries 10 ms apart, about five seconds, before the assertion reports the broker's
    // log.
    for (int i = 0; i < 500 && !accepting(port_); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(accepting(port_)) << "mosquitto did not start: " << readFile(dir_ / "broker.log");
}

void mosquittoBroker::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

mqttSubscriber::mqttSubscriber(int port, const mosquittoBroker::login& as) {
    mosquitto_lib_init();
    // Passing this as user data lets the capture-less callbacks reach the object.
    client_ = mosquitto_new(nullptr, true, this);
    if (!as.user.empty())
        mosquitto_username_pw_set(client_, as.user.c_str(), as.password.c_str());
    mosquitto_message_callback_set(client_, &mqttSubscriber::onMessage);
    // The constructor returns only after this has fired or waitFor's cap has passed.
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
        static_cast<mqttSubscriber*>(self)->subscribed_ = true;
    });
    EXPECT_EQ(mosquitto_connect(client_, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    EXPECT_EQ(mosquitto_subscribe(client_, nullptr, "#", 1), MOSQ_ERR_SUCCESS);
    EXPECT_TRUE(waitFor([this] { return subscribed_; })) << "the subscription was not granted";
}

mqttSubscriber::~mqttSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_destroy(client_);
}

// Callbacks run only inside mosquitto_loop, so messages_ and subscribed_ change only while this
// runs; each pass waits up to 20 ms, and false means the cap passed with done still false.
bool mqttSubscriber::waitFor(const std::function<bool()>& done, std::chrono::milliseconds cap) {
    const auto until = std::chrono::steady_clock::now() + cap;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        mosquitto_loop(client_, 20, 1);
    }
    return true;
}

// Newest payload on the topic; an empty string when none, the same as an empty payload.
std::string mqttSubscriber::last(const std::string& topic) const {
    for (auto m = messages_.rbegin(); m != messages_.rend(); ++m)
        if (m->topic == topic)
            return m->payload;
    return "";
}

int mqttSubscriber::count(const std::string& topic) const {
    int n = 0;
    for (const auto& m : messages_)
        n += m.topic == topic;
    return n;
}

// The payload is taken by its length, so zero bytes inside it are kept.
void mqttSubscriber::onMessage(mosquitto*, void* self, const ::mosquitto_message* m) {
    static_cast<mqttSubscriber*>(self)->messages_.push_back(
        {m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
}

} // namespace zepral::testing
