#pragma once
// The broker's host name looked up on a thread of its own: getaddrinfo blocks for as
// long as a name server keeps silent (half a minute and more), and the run's one wait
// must go on taking readings and hearing the stop meanwhile. The answer comes back
// through an eventfd that the wait polls as the client's descriptor; a lookup given
// up (a stop, the client gone) is left to end by itself and frees what it shares.
#include "link/outcome.h"

#include <memory>
#include <string>

namespace zepral {

class hostLookup {
  public:
    // Starts at once; a failure to start is the answer.
    hostLookup(const std::string& host, int port);
    ~hostLookup();
    hostLookup(const hostLookup&) = delete;
    hostLookup& operator=(const hostLookup&) = delete;

    // Readable once the answer is in.
    int descriptor() const;
    bool done() const;
    // The first address as numeric text, or why there is none; once done() holds.
    outcome<std::string> address() const;

  private:
    struct shared;
    std::shared_ptr<shared> shared_;
};

} // namespace zepral
