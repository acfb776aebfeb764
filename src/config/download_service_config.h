// DownloadServiceConfig: every setting of a firmware operation, read once at start-up from the
// "DOWNLOADBL" element of download.xml, then read (and a few fields changed per operation) by
// the download service. Fields read from the file carry their key's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/image_entry.h"

namespace tandor {

class XmlDoc;

// One ITEM_EFS_RFNV_OVER6W pair: an EFS item above the numbered range and its EFS path.
struct EfsItemPath {
  int32_t item = 0;
  std::string path;
};

class DownloadServiceConfig {
 public:
  virtual ~DownloadServiceConfig() = default;

  // Reads download.xml. 1: the file was read to its end (`loaded` tells whether it held a
  // "DOWNLOADBL" element); 0: the configuration is rejected, with the reason in LoadError().
  int32_t Load(const std::string& path);
  // Why the last Load returned 0; empty otherwise.
  const std::string& LoadError() const { return load_error_; }

  int32_t ITEM_MODE = 0;  // set per operation; the file's value is not used
  int32_t ITEM_NVOPTION = 0;
  std::string ITEM_VERSIONFILE_PATH;  // folder of the image files
  std::string ITEM_NVFILE_PATH;       // NV backup folder
  int32_t ITEM_SAVELOCKDATA = 0;
  int32_t ITEM_DVBH_Certificatioin = 0;
  int32_t ITEM_UFI_CALFILES = 0;  // only read when the key is present
  int32_t ITEM_UFI = 0;
  int32_t ITEM_READ_WIFIMAC_DIAGCMD = 0;
  int32_t ITEM_DL_armprg_type_Sahara = 0;
  int32_t loaded = 0;  // 1 after a complete "DOWNLOADBL" element was read
  int32_t ITEM_CHECKDOWNLOADMODE = 0;
  uint8_t ITEM_Autorun_sub_ID = 0;
  uint8_t ITEM_Certificatioin_sub_ID = 0;
  std::string ITEM_DVBH_EFS_PATH;
  std::string ITEM_DL_armprg;
  std::string second_programmer;  // the DMSS-loaded programmer, set by the service
  int32_t ITEM_HSUSB = 0;
  uint8_t ITEM_trustmode = 0;
  int32_t ITEM_PartitionDL = 0;
  int32_t total_weight = 0;  // sizes of every file of both image lists
  std::vector<int32_t> ITEM_COMMONNV;
  std::vector<int32_t> ITEM_RFNV;
  std::vector<int32_t> ITEM_LOCKNV;
  std::vector<int32_t> ITEM_EFS_RFNV;
  std::vector<EfsItemPath> ITEM_EFS_RFNV_OVER6W;
  std::vector<ImageEntry> ITEM_DOWNLOAD_FILElIST;
  std::vector<ImageEntry> ITEM_DOWNLOAD_URGFLIELIST;
  // 1: the restore leaves the device's Wi-Fi SSID alone. No key of download.xml sets it.
  int32_t skip_ssid_restore = 0;
  // 1: the steps wait the design's fixed times for the device; 0 (also when the key is missing):
  // they wait for the device's events, each within the same time (service/device_waits.h). The
  // key may stand anywhere in the section; the command line's --design-waits sets it too.
  int32_t ITEM_DESIGN_WAITS = 0;
  void* report_window = nullptr;  // the dialog that receives reports, set at start-up

 private:
  class Reader;

  void ReadDesignWaits(XmlDoc& doc);
  bool Reject(std::string reason);
  bool AddNumbers(const std::string& text, std::vector<int32_t>& list);
  bool AddEfsItemPaths(const std::string& text);
  bool AddImages(const std::string& text, std::vector<ImageEntry>& list);

  std::string load_error_;
};

}  // namespace tandor
