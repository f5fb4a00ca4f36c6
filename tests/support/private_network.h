// A network of the test program's own: a fresh network namespace with its loopback up, so that
// a test may bind fixed ports such as the LPD port 515 while other tests and programs of this
// machine use them too.
#pragma once

#include <string>

namespace testsupport {

// 'EnterPrivateNetwork()' - moves the calling thread (and every process and thread it starts
// afterwards) into a network namespace of its own, once per program. False, with the reason,
// where that is not allowed (it needs root).
bool EnterPrivateNetwork(std::string* whyNot = nullptr);

}  // namespace testsupport

// Skips the current test unless the program has a network of its own.
#define REQUIRE_PRIVATE_NETWORK()                                   \
    do {                                                            \
        std::string whyNoNetwork;                                   \
        if (!::testsupport::EnterPrivateNetwork(&whyNoNetwork))     \
            GTEST_SKIP() << whyNoNetwork;                           \
    } while (false)
