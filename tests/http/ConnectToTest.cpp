// The connect-to mapping of the transport settings: what it accepts, and
// that a mapped name reaches the mapped address with the name kept in the
// URL, the Host line and the certificate check.
#include <gtest/gtest.h>

#include "http/TransportSettings.h"
#include "http/WinHttpApiRequest.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using ConnectTo = TransportSettings::ConnectTo;

TEST(ConnectTo, RefusesMalformedMappingsAndKeepsTheSetting) {
    ASSERT_TRUE(TransportSettings::SetConnectTo({{"trade.example.test", 443, "127.0.0.1", 8443}}));
    const std::vector<ConnectTo> refused[] = {
        {{"", 443, "127.0.0.1", 1}},       {{"a:b", 443, "127.0.0.1", 1}},
        {{"a\r\nb", 443, "127.0.0.1", 1}}, {{"a", 0, "127.0.0.1", 1}},
        {{"a", 443, "127.0.0.1", 65536}},  {{"a", 443, "", 1}},
        {{"a", 443, "1.2.3.4:5", 1}},      {{"a", 443, "[::1", 1}},
    };
    for (const auto& mappings : refused) {
        EXPECT_FALSE(TransportSettings::SetConnectTo(mappings)) << mappings[0].host;
        ASSERT_EQ(TransportSettings::ConnectToList().size(), 1u);
        EXPECT_EQ(TransportSettings::ConnectToList()[0].toPort, 8443);
    }
    EXPECT_TRUE(TransportSettings::SetConnectTo({{"a-b.c", 80, "[::1]", 1}}));
    EXPECT_TRUE(TransportSettings::SetConnectTo({}));
    EXPECT_TRUE(TransportSettings::ConnectToList().empty());
}

TEST(ConnectTo, MappedNameKeepsItsUrlHostLineAndCertificateName) {
    sim::Simulator simulator;
    ASSERT_TRUE(simulator.Start());
    const std::string host = simulator.Market().LogisticsHost();
    const std::string url = "https://" + host + "/member/login.jhtml";
    ASSERT_TRUE(TransportSettings::SetCaFile(simulator.CaFile()));

    // The certificate names the marketplace hosts, not the address: reached
    // by address, the check fails.
    std::string status;
    WinHttpApiRequestOptions options;
    options.statusText = &status;
    options.timeoutSeconds = 5;
    EXPECT_EQ(WinHttpApiRequest("https://127.0.0.1:" + std::to_string(simulator.MarketPort()) +
                                    "/member/login.jhtml",
                                options),
              "");
    EXPECT_TRUE(simulator.Requests().All().empty());

    ASSERT_TRUE(
        TransportSettings::SetConnectTo({{host, 443, "127.0.0.1", simulator.MarketPort()}}));
    const std::string page = WinHttpApiRequest(url, options);
    TransportSettings::SetConnectTo({});
    TransportSettings::SetCaFile("");
    EXPECT_EQ(status, "200 OK");
    EXPECT_NE(page.find("TPL_username"), std::string::npos);
    const auto request = simulator.Requests().Last();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->server, "logistics");
    EXPECT_EQ(request->Header("Host"), host);
}

}  // namespace
}  // namespace tovanu
