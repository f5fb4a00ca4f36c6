// Cases that need a limit of the test process itself (on its processes and threads, its memory,
// its descriptors) run in a forked child of the test program; counts of processes and threads.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// 'RunInChild()' - runs body in a forked child of this test program and returns the text body
// returned there, or a text that says how the child ended instead (an exception, a signal, the
// time-out). In the child body may lower its own limits or become the user nobody. Call it
// before this test has started threads of its own: the child has only the calling thread.
std::string RunInChild(const std::function<std::string()>& body,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));

// 'BecomeNobody()' - the calling process becomes the user nobody (group nogroup, no further
// groups): the system counts its processes and threads against RLIMIT_NPROC, which it does
// not for root. False when that fails.
bool BecomeNobody();

// 'SetSoftLimit()' - the soft limit of one resource of the calling process; the hard limit
// stays, so that 'LiftSoftLimit()' can raise the soft one back up to it. False when refused.
bool SetSoftLimit(int resource, rlim_t value);
bool LiftSoftLimit(int resource);

// 'CountChildren()' - processes whose parent is that process (this one by default): running,
// or ended and not yet reaped.
int CountChildren(pid_t parent = 0);

// 'CountThreads()' - threads of the process (of this one by default).
int CountThreads(pid_t pid = 0);

// 'CountTasksOfUser()' - processes and threads on the machine whose real user is uid: what the
// system compares with a process limit (RLIMIT_NPROC) of that user's processes.
int CountTasksOfUser(uid_t uid);

// 'NobodyId()' - the user id of nobody.
uid_t NobodyId();

}  // namespace testsupport
