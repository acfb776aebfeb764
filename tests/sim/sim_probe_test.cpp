// Every state the tool's probe tells apart, reached from a state document: the requests of the
// probe (version query, ESN query, boot-downloader no-op, streaming hello) and what the device
// says before it is asked.
#include <gtest/gtest.h>

#include <optional>

#include "sim_fixture.h"

namespace tandor::sim::testing {
namespace {

// The same bytes as SimFlash::HostHello: 0x01, the 32-character magic, then 02 02 03.
Bytes StreamingHelloRequest() {
  Bytes hello{0x01};
  const std::string magic = "QCOM fast download protocol host";
  hello.insert(hello.end(), magic.begin(), magic.end());
  hello.insert(hello.end(), {0x02, 0x02, 0x03});
  return hello;
}

class SimProbe : public SimFixture {
 protected:
  // Whether `frame` gets a good reply that `accepted` takes.
  template <typename Accept>
  bool Answers(const Bytes& frame, Accept accepted) {
    // Send may return several frames, and any one that passes counts. The empty check comes before
    // the predicate, so body[0] is in range there.
    for (const Reply& reply : SplitReplies(Send(frame)))
      if (reply.crc_ok && !reply.body.empty() && accepted(reply.body)) return true;
    return false;
  }
};

// Every probe is sent in every state, so each case lists which probes must answer and which must
// get nothing acceptable.
TEST_F(SimProbe, EachProbedStateIsReachableFromAStateDocument) {
  struct Case {
    const char* document;
    const char* port;
    std::optional<uint32_t> sahara_hello_mode;  // the hello the loader sends unasked
    bool versions;
    bool esn;
    bool dmss_nop;
    bool streaming_hello;
  };
  const Case cases[] = {
      {.document = "{}",
       .port = "TELNOVA Mobile Diag Interface (COM7)",
       .sahara_hello_mode = std::nullopt,
       .versions = true,
       .esn = true,
       .dmss_nop = false,
       .streaming_hello = false},
      {.document = R"({"supports_version_query": false})",
       .port = "TELNOVA Mobile Diag Interface (COM7)",
       .sahara_hello_mode = std::nullopt,
       .versions = false,
       .esn = true,
       .dmss_nop = false,
       .streaming_hello = false},
      {.document = R"({"mode": "boot-downloader"})",
       .port = "Qualcomm HS-USB QDLoader 9008 (COM8)",
       .sahara_hello_mode = std::nullopt,
       .versions = false,
       .esn = false,
       .dmss_nop = true,
       .streaming_hello = false},
      {.document = R"({"mode": "boot-downloader", "boot_protocol": "sahara", "sahara_mode": 0})",
       .port = "Qualcomm HS-USB QDLoader 9008 (COM8)",
       .sahara_hello_mode = 0u,
       .versions = false,
       .esn = false,
       .dmss_nop = false,
       .streaming_hello = false},
      {.document = R"({"mode": "boot-downloader", "boot_protocol": "sahara", "sahara_mode": 2})",
       .port = "Qualcomm HS-USB QDLoader 9008 (COM8)",
       .sahara_hello_mode = 2u,
       .versions = false,
       .esn = false,
       .dmss_nop = false,
       .streaming_hello = false},
      {.document = R"({"mode": "programmer"})",
       .port = "Qualcomm HS-USB Diagnostics 9008 (COM8)",
       .sahara_hello_mode = std::nullopt,
       .versions = false,
       .esn = false,
       .dmss_nop = false,
       .streaming_hello = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    DeviceState state = SampleState();
    std::string error;
    // The document is applied on top of SampleState, so "{}" leaves the sample's normal firmware
    // on COM7.
    ASSERT_TRUE(ParseDeviceState(c.document, state, error)) << error;
    Start(std::move(state));
    EXPECT_EQ(PortName(), c.port);
    ASSERT_TRUE(OpenCom(ComNumberSuffix(c.port)));

    // Read before any request, so it holds only what the device sends unasked; only the Sahara
    // cases expect anything.
    const Bytes unasked = Collect(100);
    if (c.sahara_hello_mode) {
      ASSERT_EQ(unasked.size(), 48u);
      EXPECT_EQ(*ReadLe(unasked, 0, 4), 1u);  // hello
      EXPECT_EQ(*ReadLe(unasked, 8, 4), 2u);  // version
      EXPECT_EQ(*ReadLe(unasked, 20, 4), *c.sahara_hello_mode);
    } else {
      EXPECT_TRUE(unasked.empty());
    }
    // The version reply must be over 290 bytes, well past offset 249, where the upgrade test reads
    // the version text.
    EXPECT_EQ(Answers(DiagFrame(Bytes{0x39}),
                      [](const Bytes& body) { return body[0] == 0x39 && body.size() > 290; }),
              c.versions);
    EXPECT_EQ(Answers(DiagFrame(Bytes{0x01}), [](const Bytes& body) { return body[0] == 0x01; }),
              c.esn);
    EXPECT_EQ(
        Answers(FlaggedFrame(Bytes{0x06}), [](const Bytes& body) { return body == Bytes{2}; }),
        c.dmss_nop);
    // A short reply starting 02, such as the DMSS ACK, does not count. ToProgrammer reads an
    // identifier length at byte 43 of this reply.
    EXPECT_EQ(Answers(FlaggedFrame(StreamingHelloRequest()),
                      [](const Bytes& body) { return body[0] == 0x02 && body.size() > 40; }),
              c.streaming_hello);
  }
}

}  // namespace
}  // namespace tandor::sim::testing
