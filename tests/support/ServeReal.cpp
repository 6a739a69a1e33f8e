// Starts one of the real web servers or proxies of the tests (see
// RealServers.h) for a script, the benchmarks': serve_real KIND FILE, where
// KIND is apache2, lighttpd, caddy or nginx, with "-tls" for TLS, or squid,
// squid-with-password or tinyproxy (in front of Apache, "-tls" for an Apache
// over TLS reached through CONNECT), or a setup that vendors' servers are
// found with (see ServerSetup): nginx-gzip-static, apache2-cgi,
// lighttpd-without-validator. It serves FILE as /online.dmg and prints
// one line: the address of the package, then, for a proxy, its HTTP_PROXY
// setting, and then the test authority's file. Each line read from standard
// input is answered with the origin's requests so far ("STATUS RANGE"), then
// a line "."; the end of standard input stops everything.
#include "RealServers.h"
#include "TempDirectory.h"
#include "TlsFileServer.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace {

const struct {
    const char* name;
    WebServerKind kind;
    ServerSetup setup;
} SERVERS[] = {
    {"apache2", WebServerKind::Apache, ServerSetup::Defaults},
    {"lighttpd", WebServerKind::Lighttpd, ServerSetup::Defaults},
    {"caddy", WebServerKind::Caddy, ServerSetup::Defaults},
    {"nginx", WebServerKind::Nginx, ServerSetup::Defaults},
    {"nginx-gzip-static", WebServerKind::Nginx, ServerSetup::GzipStaticAlways},
    {"apache2-cgi", WebServerKind::Apache, ServerSetup::CgiWithoutLength},
    {"lighttpd-without-validator", WebServerKind::Lighttpd, ServerSetup::WithoutValidator}};
const struct {
    const char* name;
    ProxyKind kind;
} PROXIES[] = {{"squid", ProxyKind::Squid},
               {"squid-with-password", ProxyKind::SquidWithPassword},
               {"tinyproxy", ProxyKind::Tinyproxy}};
const std::string TLS_SUFFIX = "-tls";

int usage() {
    std::fprintf(stderr,
                 "usage: serve_real KIND FILE\n"
                 "  KIND: apache2, lighttpd, caddy or nginx, or squid, squid-with-password or\n"
                 "  tinyproxy in front of apache2; \"-tls\" after it for TLS; or\n"
                 "  nginx-gzip-static (the file sent gzip-coded), apache2-cgi (from a CGI\n"
                 "  program, without a length), lighttpd-without-validator.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
        return usage();
    }
    std::string kind = argv[1];
    const bool tls =
        kind.size() > TLS_SUFFIX.size() &&
        kind.compare(kind.size() - TLS_SUFFIX.size(), TLS_SUFFIX.size(), TLS_SUFFIX) == 0;
    if (tls) {
        kind.resize(kind.size() - TLS_SUFFIX.size());
    }
    TempDirectory temp("oi-serve-real");
    TestCertificates certificates(temp);
    std::unique_ptr<RealWebServer> server;
    std::unique_ptr<RealProxy> proxy;
    WebServerKind origin = WebServerKind::Apache;
    ServerSetup setup = ServerSetup::Defaults;
    for (const auto& s : SERVERS) {
        if (kind == s.name) {
            origin = s.kind;
            setup = s.setup;
        }
    }
    for (const auto& p : PROXIES) {
        if (kind == p.name) {
            proxy = std::make_unique<RealProxy>(p.kind, temp);
        }
    }
    const bool known = proxy || std::any_of(std::begin(SERVERS), std::end(SERVERS),
                                            [&](const auto& s) { return kind == s.name; });
    if (!known) {
        return usage();
    }
    server = std::make_unique<RealWebServer>(origin, temp, tls ? &certificates : nullptr, setup);
    if (!server->started() || (proxy && !proxy->started()) || !certificates.made()) {
        std::fprintf(stderr, "serve_real: %s did not start\n", argv[1]);
        return 1;
    }
    server->serve("/online.dmg", readFile(argv[2]));
    std::cout << server->packageAddress() << " " << (proxy ? proxy->setting() : "-") << " "
              << certificates.authority() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        for (const std::string& request : server->requests(0)) {
            std::cout << request << "\n";
        }
        std::cout << "." << std::endl;
    }
    return 0;
}
