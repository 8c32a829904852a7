/*
 * Runs getaddrinfo on a detached thread and returns the first address found as numeric text,
 * through state that the thread and the hostLookup object share. The shared_ptr keeps that state
 * alive for the thread even after the object is destroyed. The thread stores the answer under the
 * mutex, sets done, then writes to the eventfd so that a poll on descriptor() wakes. If no eventfd
 * can be made, that failure is the answer at once.
 */
#include "read/mqtt/host_lookup.h"

#include "link/unique_fd.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace zepral {

struct hostLookup::shared {
    uniqueFd ready;
    mutable std::mutex lock;
    bool done = false;
    outcome<std::string> answer = failure{"not looked up yet"};

    // The answer and done are set under the lock before the eventfd write, so a reader woken by
    // the write finds done true.
    void finish(outcome<std::string> a) {
        {
            std::lock_guard<std::mutex> hold(lock);
            answer = std::move(a);
            done = true;
        }
        const std::uint64_t one = 1;
        // The counter cannot overflow with one write; a failure leaves done to be seen
        // at the next pass.
        [[maybe_unused]] auto n = ::write(ready.get(), &one, sizeof one);
    }
};

namespace {

outcome<std::string> lookUp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Only address families the host has an address configured for are returned.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0)
        return failure{rc == EAI_SYSTEM ? systemText(errno) : ::gai_strerror(rc)};
    char text[NI_MAXHOST] = {};
    const int named = ::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr,
                                    0, NI_NUMERICHOST);
    ::freeaddrinfo(found);
    if (named != 0)
        return failure{::gai_strerror(named)};
    return std::string(text);
}

} // namespace

hostLookup::hostLookup(const std::string& host, int port) : shared_(std::make_shared<shared>()) {
    shared_->ready = uniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!shared_->ready) {
        shared_->answer = failure{systemText(errno)};
        shared_->done = true;
        return;
    }
    try {
        // The lambda holds its own copy of shared_, host and port, so nothing it uses depends on
        // this object living on.
        std::thread([state = shared_, host, port] { state->finish(lookUp(host, port)); }).detach();
    } catch (const std::system_error& e) {
        // The failure is finished on the caller's thread, so done() already holds when the
        // constructor returns.
        shared_->finish(failure{std::string("cannot start the host name lookup: ") + e.what()});
    }
}

hostLookup::~hostLookup() = default;

int hostLookup::descriptor() const {
    return shared_->ready.get();
}

bool hostLookup::done() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->done;
}

outcome<std::string> hostLookup::address() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->answer;
}

} // namespace zepral
