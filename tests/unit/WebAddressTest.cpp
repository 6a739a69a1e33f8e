#include "HttpExchange.h"
#include "PackageAddress.h"
#include "ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a request names: "GET <target> HTTP/1.0" and its Host line.
struct SentRequest {
    std::string target;
    std::string host;
};

SentRequest sentRequest(const std::string& request) {
    SentRequest sent;
    const size_t start = request.find(' ') + 1;
    sent.target = request.substr(start, request.find(' ', start) - start);
    const size_t host = request.find("\r\nHost: ") + 8;
    sent.host = request.substr(host, request.find("\r\n", host) - host);
    return sent;
}

// A package address in the answer, in a hostile form; "PORT" stands for the
// scripted server's port. An accepted one is requested, and what the server
// receives must be what the judgement saw.
struct AddressCase {
    const char* name;
    const char* address;
    bool accepted;
    const char* host;  // the judged parts, where accepted ("" where not)
    const char* port;
    const char* path;
    const char* query;
    const char* fileName;  // the name a signature must carry
};

const AddressCase ADDRESS_CASES[] = {
    {"plain", "http://127.0.0.1:PORT/online.dmg", true, "127.0.0.1", "PORT", "/online.dmg", "",
     "online.dmg"},
    {"query_and_fragment", "http://127.0.0.1:PORT/files/online.dmg?v=2&o=mac#x.exe", true,
     "127.0.0.1", "PORT", "/files/online.dmg", "v=2&o=mac", "online.dmg"},
    {"encoded_nul", "http://127.0.0.1:PORT/online%00.dmg", true, "127.0.0.1", "PORT",
     "/online%00.dmg", "", ""},
    {"encoded_name", "http://127.0.0.1:PORT/online%20v2.dmg", true, "127.0.0.1", "PORT",
     "/online%20v2.dmg", "", "online v2.dmg"},
    {"backslash_in_path", "http://127.0.0.1:PORT/a\\b.dmg", true, "127.0.0.1", "PORT", "/a\\b.dmg",
     "", "a\\b.dmg"},
    {"dot_segments_as_given", "http://127.0.0.1:PORT/a/../online.dmg", true, "127.0.0.1", "PORT",
     "/a/../online.dmg", "", "online.dmg"},
    {"userinfo", "http://evil.example@127.0.0.1:PORT/online.dmg", false, "", "", "", "", ""},
    {"host_as_userinfo", "http://127.0.0.1:PORT@evil.example/online.dmg", false, "", "", "", "",
     ""},
    {"backslash_in_host", "http://127.0.0.1:PORT\\@evil.example/online.dmg", false, "", "", "", "",
     ""},
    {"nul_in_host", "http://127.0.0.1%00.evil.example:PORT/online.dmg", false, "", "", "", "", ""},
    {"percent_in_host", "http://127%25.0.0.1:PORT/online.dmg", false, "", "", "", "", ""},
    {"bare_percent_in_host", "http://127.0.0.1%:PORT/online.dmg", false, "", "", "", "", ""},
    {"upper_case_scheme", "HTTP://127.0.0.1:PORT/online.dmg", false, "", "", "", "", ""},
    {"one_slash", "http:/127.0.0.1:PORT/online.dmg", false, "", "", "", "", ""},
    {"three_slashes", "http:///online.dmg", false, "", "", "", "", ""},
    {"port_with_leading_zero", "http://127.0.0.1:0PORT/online.dmg", false, "", "", "", "", ""},
    {"extension_in_query", "http://127.0.0.1:PORT/notes.txt?x=.dmg", false, "", "", "", "", ""},
    {"extension_in_fragment", "http://127.0.0.1:PORT/notes.txt#.dmg", false, "", "", "", "", ""},
    {"other_extension", "http://127.0.0.1:PORT/setup.exe", false, "", "", "", "", ""},
    {"blank", "http://127.0.0.1:PORT/on line.dmg", false, "", "", "", "", ""},
};

class PackageAddressJudgement : public ::testing::TestWithParam<AddressCase> {};

std::string withPort(std::string text, unsigned short port) {
    for (size_t at = text.find("PORT"); at != std::string::npos; at = text.find("PORT")) {
        text.replace(at, 4, std::to_string(port));
    }
    return text;
}

TEST_P(PackageAddressJudgement, AndTheRequestAgree) {
    const AddressCase& c = GetParam();
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("x")});
    const WebAddress address =
        acceptedPackageAddress(withPort(c.address, server.port()), ".dmg", false);
    ASSERT_EQ(c.accepted, address.valid());
    if (!c.accepted) {
        return;
    }
    EXPECT_EQ("http", address.scheme());
    EXPECT_EQ(c.host, address.host());
    EXPECT_EQ(withPort(c.port, server.port()), address.port());
    EXPECT_EQ(c.path, address.path());
    EXPECT_EQ(c.query, address.query());
    EXPECT_EQ(c.fileName, packageFileName(address));
    BodyCollector body(100);
    EXPECT_EQ(HttpEnding::Complete, HttpExchange(address, HttpLimits()).run(body));
    ASSERT_EQ(1u, server.requests().size());
    const SentRequest sent = sentRequest(server.requests()[0]);
    EXPECT_EQ(address.host() + ":" + address.port(), sent.host);
    EXPECT_EQ(address.path() + (address.query().empty() ? "" : "?" + address.query()), sent.target);
}

INSTANTIATE_TEST_SUITE_P(Forms, PackageAddressJudgement, ::testing::ValuesIn(ADDRESS_CASES),
                         [](const ::testing::TestParamInfo<AddressCase>& info) {
                             return std::string(info.param.name);
                         });

// Forms that no request can show here: the judgement reads them as the
// library connects to them.
TEST(PackageAddress, HostFormsAreReadAsTheLibraryConnects) {
    const std::string longName(250, 'a');
    const struct {
        std::string address;
        const char* host;
    } cases[] = {
        {"http://[fe80::1%25eth0]:8080/online.dmg", "[fe80::1]"},
        {"http://updates.example.com./online.dmg", "updates.example.com."},
        {"http://" + longName + ".example/online.dmg", nullptr},
        {"https://Updates.Example.COM/online.dmg", "Updates.Example.COM"},
    };
    for (const auto& c : cases) {
        const WebAddress address = acceptedPackageAddress(c.address, ".dmg", false);
        ASSERT_TRUE(address.valid()) << c.address;
        EXPECT_EQ(c.host != nullptr ? c.host : longName + ".example", address.host());
        EXPECT_EQ(c.address, address.text());
        // Read again, and copied, it is still the same address.
        EXPECT_EQ(c.address, address.text());
        const WebAddress copy(address);
        EXPECT_EQ(c.address, copy.text());
        WebAddress assigned;
        assigned = address;
        EXPECT_EQ(c.address, assigned.text());
    }
}

TEST(PackageAddress, RedirectsResolveRelativeToWhereTheyCameFrom) {
    const WebAddress from = WebAddress::parse("https://updates.example.com/files/online.dmg?v=2");
    const struct {
        const char* location;
        const char* target;  // null: not followed
    } cases[] = {
        {"/cdn/online.dmg", "https://updates.example.com/cdn/online.dmg"},
        {"driver.dmg", "https://updates.example.com/files/driver.dmg"},
        {"//cdn.example.com/online.dmg", "https://cdn.example.com/online.dmg"},
        {"HTTPS://cdn.example.com/online.dmg", "https://cdn.example.com/online.dmg"},
        {"http://cdn.example.com/online.dmg", nullptr},  // from https to http
        {"https://user:secret@cdn.example.com/online.dmg", nullptr},
        {"ftp://cdn.example.com/online.dmg", nullptr},
        {"https://cdn%25.example.com/online.dmg", nullptr},  // "%" in the host
    };
    for (const auto& c : cases) {
        const WebAddress target = acceptedRedirect(from, c.location);
        EXPECT_EQ(c.target != nullptr, target.valid()) << c.location;
        if (c.target != nullptr) {
            EXPECT_EQ(c.target, target.text()) << c.location;
        }
    }
}

// An installer that asks its update server over https takes https package
// addresses alone: the package and its signature never travel in clear.
TEST(PackageAddress, TlsOnlyInstallersTakeHttpsAlone) {
    EXPECT_FALSE(
        acceptedPackageAddress("http://updates.example.com/online.dmg", ".dmg", true).valid());
    EXPECT_TRUE(
        acceptedPackageAddress("https://updates.example.com/online.dmg", ".dmg", true).valid());
    EXPECT_TRUE(
        acceptedPackageAddress("http://updates.example.com/online.dmg", ".dmg", false).valid());
}

}  // namespace
