// vantoq-stand-in: the outside services on 127.0.0.1 for a demo run, until SIGINT or SIGTERM.
//
//   vantoq-stand-in [--https-port N] [--signature-port N] [--ca-file PATH] [--latency-ms N]

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "service/catalog.h"
#include "service/stand_in.h"

namespace {

int usage() {
    std::cerr << "usage: vantoq-stand-in [--https-port N] [--signature-port N] [--ca-file PATH]"
                 " [--latency-ms N]\n";
    return 2;
}

// The whole text must be a decimal number from 0 to 65535: "8443" gives 8443, while "84x" stops at
// the x and "70000" is out of range, so both give -1.
int port_of(const char* text) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    return *end == '\0' && port >= 0 && port <= 65535 ? static_cast<int>(port) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    vantoq::service::StandInOptions options;
    options.https_port = 8443;
    options.signature_port = 3000;
    options.ca_file = VANTOQ_STAND_IN_CA_FILE;
    // Options come as pairs of name and value. A last name without a value is not read here; the
    // argc check below catches it, since one lone option makes argc 2, which is even.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int number = port_of(argv[i + 1]);
        if (name == "--ca-file") {
            options.ca_file = argv[i + 1];
        } else if (name == "--https-port" && number >= 0) {
            options.https_port = number;
        } else if (name == "--signature-port" && number >= 0) {
            options.signature_port = number;
        } else if (name == "--latency-ms" && number >= 0) {
            // port_of() checks this value as well, so the delay can be 65535 ms at most.
            options.latency = std::chrono::milliseconds(number);
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0) {
        return usage();
    }

    // Blocked before the servers start their threads, so that only sigwait() sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        vantoq::service::StandIn stand_in(options);
        std::cout << "web API, user info and play: https://" << stand_in.host() << "\n"
                  << "signature service: " << stand_in.signature_service_url() << "\n"
                  << "CA certificate: " << options.ca_file << "\n"
                  << "accounts:";
        for (const auto& account : vantoq::service::demo_accounts()) {
            std::cout << " " << account.account_id;
        }
        std::cout << "\nshare links:\n";
        for (const auto& link : vantoq::service::demo_share_links()) {
            std::cout << "  " << stand_in.share_link(link.code) << "\n";
        }
        // sigwait() blocks with no further output, so without the flush a reader on a pipe might
        // not see these lines until the stop.
        std::cout << std::flush;
        int signal = 0;
        sigwait(&stop_signals, &signal);
    } catch (const std::exception& failure) {
        std::cerr << "vantoq-stand-in: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
