// The stand-in's listeners are its own: a second stand-in on a port in use fails at once instead
// of taking half of the connections.

#include "service/stand_in.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace vantoq::service {
namespace {

using ::testing::HasSubstr;

std::string in_use(int32_t port) {
    return "127.0.0.1:" + std::to_string(port) + ": Address already in use";
}

TEST(StandInTest, APortAnotherStandInListensOnIsRefused) {
    const StandIn holder;
    const struct {
        const char* name;
        int32_t StandInOptions::*setting;
        int32_t port;
    } cases[] = {
        {"https", &StandInOptions::https_port, holder.https_port()},
        {"signature", &StandInOptions::signature_port, holder.signature_port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInOptions options;
        options.*c.setting = c.port;
        try {
            const StandIn second(options);
            ADD_FAILURE() << "a second stand-in listens on port " << c.port;
        } catch (const std::runtime_error& refusal) {
            EXPECT_THAT(refusal.what(), HasSubstr(in_use(c.port)));
        }
    }
}

// A stand-in that is stopped before its listening threads have begun still ends: the test would
// hang until its time-out otherwise.
TEST(StandInTest, OneStoppedAtOnceEnds) {
    for (int round = 0; round < 50; ++round) {
        const StandIn at_once;
    }
}

struct ProgramRun {
    int exit_code = -1;
    std::string output;
};

// Runs `command` through the shell, stopped after 10 s, with stderr and stdout together.
ProgramRun run_shell(const std::string& command) {
    ProgramRun run;
    FILE* pipe = ::popen(("timeout 10 " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(StandInProgramTest, APortInUseIsAMessageNamingItAndAFailedExit) {
    const StandIn holder;
    const std::string program = std::string("'") + VANTOQ_STAND_IN_PROGRAM + "'";
    const std::string https = std::to_string(holder.https_port());
    const std::string signature = std::to_string(holder.signature_port());
    const struct {
        const char* name;
        std::string arguments;
        int32_t port;
    } cases[] = {
        {"https", " --https-port " + https + " --signature-port 0", holder.https_port()},
        {"signature", " --https-port 0 --signature-port " + signature, holder.signature_port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun taken = run_shell(program + c.arguments + " --ca-file ''");
        EXPECT_EQ(taken.exit_code, 1) << taken.output;
        EXPECT_THAT(taken.output, HasSubstr(in_use(c.port)));
    }
}

}  // namespace
}  // namespace vantoq::service
