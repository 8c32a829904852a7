#pragma once
// Who this machine is on the broker: a name made from /etc/machine-id, so that two
// hosts of one short name never share a bridge topic and two containers whose
// readers have one PID never share a client id (the broker would throw each off for
// the other). The machine id itself is never published: it is hashed with this
// program's name first, as systemd asks of applications.
#include <string>
#include <string_view>

namespace zepral {

// The first hex digits of SHA-256 of text.
std::string shortHash(std::string_view text, std::size_t digits);

// 12 hex digits for the machine whose id is the first line of machineIdFile, the host
// name's hash when that file cannot be read or is empty.
std::string machineName(const std::string& machineIdFile = "/etc/machine-id");

} // namespace zepral
