// Loading the programmer through Sahara on a scripted boot downloader: the hello response, the
// file served front to back on the loader's requests, the end of the image, done, and the hello
// of the started programmer.
#include "scripted_service.h"
#include "service/programmer_entry.h"

namespace tandor::testing {
namespace {

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes bytes;
  for (uint32_t word : words) {
    const Bytes le = Le32(word);
    bytes.insert(bytes.end(), le.begin(), le.end());
  }
  return bytes;
}

const Bytes kHelloResponse = Words({0x02, 48, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0});
const Bytes kDone = Words({0x05, 8});
const Bytes kDoneResponse = Words({0x06, 12, 0});
const Bytes kProgrammerHello = FlagFrame(Join({{0x02}, Bytes(43, 0)}));

Bytes ReadData(uint32_t image_id, uint32_t offset, uint32_t length) {
  return Words({0x03, 20, image_id, offset, length});
}
Bytes EndImage(uint32_t image_id, uint32_t status = 0) {
  return Words({0x04, 16, image_id, status});
}

class SaharaLoad : public ScriptedServiceTest {
 protected:
  SaharaLoad() { ConfigureSahara(); }

  void ConfigureSahara() {
    service_->config().ITEM_DL_armprg_type_Sahara = 1;
    service_->config().ITEM_DL_armprg = "armprg.bin";
    file_ = CountingBytes(5000);
    WriteFile("armprg.bin", file_);
  }

  void PendingImage(bool pending) {
    service_->Channel(0).SetSaharaImagePending(pending ? 1 : 0 != 0);
  }

  // The loader asks for the file in pieces of 4096 bytes.
  void ScriptWholeLoad(uint32_t image_id) {
    port().Expect(kHelloResponse, ReadData(image_id, 0, 4096));
    port().Expect(Bytes(file_.begin(), file_.begin() + 4096), ReadData(image_id, 4096, 904));
    port().Expect(Bytes(file_.begin() + 4096, file_.end()), EndImage(image_id));
    port().Expect(kDone, kDoneResponse);
  }

  void ScriptProgrammerHello() {
    for (int exchange = 0; exchange < 3; ++exchange)
      port().ExpectSilence({});  // the DIAG ping goes unanswered
    port().Expect({}, kProgrammerHello);
  }

  Bytes file_;
};

TEST_F(SaharaLoad, ProgrammerIsServedAsTheLoaderAsksUnderTheImageIdOfItsMode) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    Rebuild();
    ConfigureSahara();
    PendingImage(pending);
    ScriptWholeLoad(pending ? 13 : 7);
    ScriptProgrammerHello();
    EXPECT_TRUE(SaharaLoadProgrammer(service_->Channel(0)));
    ExpectScriptFollowed();
    EXPECT_EQ(clock_.Count(5000), 1u);  // the programmer starts
    EXPECT_EQ(sink_.Progress(), (std::vector<int32_t>{17}));
    EXPECT_TRUE(Hinted(" Send Hello_Resp"));
  }
}

TEST_F(SaharaLoad, RequestForAnotherImageOrPastTheFileFailsAtOnce) {
  struct Case {
    Bytes request;
    const char* what;
  };
  for (const Case& c : {Case{ReadData(13, 0, 4096), "image id of the other mode"},
                        Case{ReadData(7, 5001, 16), "offset beyond the file"},
                        Case{Words({0x03, 24, 7, 0, 4096}), "wrong length word"},
                        Case{Bytes{0x03, 0x00}, "short packet"},
                        Case{ReadData(7, 0, 0), "request for no bytes, which would come again"}}) {
    SCOPED_TRACE(c.what);
    Rebuild();
    ConfigureSahara();
    port().Expect(kHelloResponse, c.request);
    EXPECT_FALSE(SaharaLoadProgrammer(service_->Channel(0)));
    EXPECT_EQ(port().writes().size(), 1u);  // nothing after the hello response
  }
}

TEST_F(SaharaLoad, FileIsReadFrontToBackWhateverOffsetIsAskedUpToItsEnd) {
  // More than the file holds: what is left. An offset equal to the file's length is still
  // served (from where the file stands).
  for (const Bytes& request : {ReadData(7, 0, 8192), ReadData(7, 5000, 5000)}) {
    Rebuild();
    ConfigureSahara();
    port().Expect(kHelloResponse, request);
    port().Expect(file_, EndImage(7));
    port().Expect(kDone, kDoneResponse);
    ScriptProgrammerHello();
    EXPECT_TRUE(SaharaLoadProgrammer(service_->Channel(0)));
    ExpectScriptFollowed();
  }
}

TEST_F(SaharaLoad, FailedEndOfImageOrProgrammerSilenceFails) {
  port().Expect(kHelloResponse, ReadData(7, 0, 5000));
  port().Expect(file_, EndImage(7, 1));
  EXPECT_FALSE(SaharaLoadProgrammer(service_->Channel(0)));
  EXPECT_EQ(port().writes().size(), 2u);  // no done after a failed image

  Rebuild();
  ConfigureSahara();
  port().Expect(kHelloResponse, ReadData(7, 0, 5000));
  port().Expect(file_, EndImage(7));
  port().Expect(kDone, kDoneResponse);
  EXPECT_FALSE(SaharaLoadProgrammer(service_->Channel(0)));
  EXPECT_TRUE(sink_.Logged("Line 1，Hello fail！"));
  EXPECT_EQ(clock_.Count(1000), 7u);  // eight attempts, a second apart
}

TEST_F(SaharaLoad, HelloResponseNotWrittenWholeFailsWithCodeTen) {
  port().ExpectShortWrite(kHelloResponse, 20);
  EXPECT_FALSE(SaharaLoadProgrammer(service_->Channel(0)));
  EXPECT_TRUE(sink_.Logged("Send Hello_Resp fail！"));
  EXPECT_EQ(service_->LastErrorCode(), service_error::kImages);
}

}  // namespace
}  // namespace tandor::testing
