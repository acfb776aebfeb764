#include "config/download_service_config.h"

#include <filesystem>
#include <string_view>

#include "config/number_text.h"
#include "config/path_text.h"
#include "config/xml_doc.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

constexpr std::string_view kSection = "DOWNLOADBL";

// The Wi-Fi MAC method: 0 to 3 pick a vendor command, any other number names the NV item that
// holds the address. NV item numbers are 16 bits, so a larger or negative value would be cut to
// some other item on the device.
constexpr int32_t kLastWifiMacMethod = 0xFFFF;

bool IsWifiMacMethod(int32_t value) {
  return value >= 0 && value <= kLastWifiMacMethod;
}

std::vector<std::string_view> Split(std::string_view text, char delimiter) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

// Empty list pieces (two delimiters in a row, a delimiter at the end, line breaks between them)
// name nothing and are skipped, rather than read as item 0 or as a file without a name.
bool IsEmptyPiece(std::string_view piece) {
  return piece.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The size of an image file, when it is there and large enough to be an image.
std::optional<uint32_t> UsableFileSize(const std::string& path) {
  constexpr std::uintmax_t kMinimumImageBytes = 2;
  std::error_code error;
  const std::filesystem::path file = PathFromText(path);
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size < kMinimumImageBytes) return std::nullopt;
  return static_cast<uint32_t>(size);  // low 32 bits, as the find-first-file record gives it
}

}  // namespace

// The keys are read in file order with one forward-only cursor: a key that is missing (or stands
// before the key read just before it) leaves the cursor where it was, so GetData gives the
// previous key's text again. download.xml files in the field rely on this order.
class DownloadServiceConfig::Reader {
 public:
  explicit Reader(XmlDoc& doc) : doc_(doc) {}
  std::string Text(std::string_view key) {
    doc_.FindElem(key);
    return doc_.GetData();
  }
  int32_t Number(std::string_view key) { return DecimalToInt32(Text(key)); }
  uint8_t Byte(std::string_view key) { return static_cast<uint8_t>(Number(key)); }

 private:
  XmlDoc& doc_;
};

// A key newer than the field's files: looked for from the section's start, so that it is found
// wherever it was added, without moving the cursor of the keys read in file order.
void DownloadServiceConfig::ReadDesignWaits(XmlDoc& doc) {
  ITEM_DESIGN_WAITS = 0;
  doc.OutOfElem();
  doc.IntoElem();
  if (doc.FindElem("ITEM_DESIGN_WAITS")) ITEM_DESIGN_WAITS = DecimalToInt32(doc.GetData());
}

bool DownloadServiceConfig::Reject(std::string reason) {
  loaded = 0;
  load_error_ = std::move(reason);
  return false;
}

bool DownloadServiceConfig::AddNumbers(const std::string& text, std::vector<int32_t>& list) {
  for (const std::string_view piece : Split(text, ',')) {
    if (!IsEmptyPiece(piece)) list.push_back(DecimalToInt32(piece));
  }
  return true;
}

bool DownloadServiceConfig::AddEfsItemPaths(const std::string& text) {
  for (const std::string_view element : Split(text, ';')) {
    if (IsEmptyPiece(element)) continue;
    const std::vector<std::string_view> pieces = Split(element, ',');
    if (pieces.size() < 2 || IsEmptyPiece(pieces[1])) {
      return Reject("ITEM_EFS_RFNV_OVER6W element without an EFS path: " + std::string(element));
    }
    ITEM_EFS_RFNV_OVER6W.push_back({DecimalToInt32(pieces[0]), std::string(pieces[1])});
  }
  return true;
}

bool DownloadServiceConfig::AddImages(const std::string& text, std::vector<ImageEntry>& list) {
  for (const std::string_view element : Split(text, ';')) {
    if (IsEmptyPiece(element)) continue;
    std::string error;
    std::optional<ImageEntry> entry = ParseImageEntry(element, ITEM_VERSIONFILE_PATH, error);
    if (!entry) return Reject(error);
    const std::optional<uint32_t> size = UsableFileSize(entry->file_path);
    if (!size) return Reject("image file missing or smaller than 2 bytes: " + entry->file_path);
    entry->weight = static_cast<int32_t>(*size);
    total_weight = static_cast<int32_t>(static_cast<uint32_t>(total_weight) + *size);
    list.push_back(std::move(*entry));
  }
  return true;
}

int32_t DownloadServiceConfig::Load(const std::string& path) {
  ITEM_COMMONNV.clear();
  ITEM_RFNV.clear();
  ITEM_LOCKNV.clear();
  ITEM_EFS_RFNV.clear();
  ITEM_EFS_RFNV_OVER6W.clear();
  ITEM_DOWNLOAD_FILElIST.clear();
  ITEM_DOWNLOAD_URGFLIELIST.clear();
  total_weight = 0;
  loaded = 0;
  load_error_.clear();

  XmlDoc doc;
  doc.Load(path);  // an unreadable file simply has no "DOWNLOADBL" element
  Reader read(doc);
  while (doc.FindElem(kSection)) {
    doc.IntoElem();
    read.Number("ITEM_MODE");
    ITEM_NVOPTION = read.Number("ITEM_NVOPTION");
    ITEM_VERSIONFILE_PATH = read.Text("ITEM_VERSIONFILE_PATH");
    if (ITEM_VERSIONFILE_PATH.empty()) {
      Reject("ITEM_VERSIONFILE_PATH is empty");
      return 0;
    }
    ITEM_NVFILE_PATH = read.Text("ITEM_NVFILE_PATH");
    ITEM_SAVELOCKDATA = read.Number("ITEM_SAVELOCKDATA");
    ITEM_DVBH_Certificatioin = read.Number("ITEM_DVBH_Certificatioin");
    AddNumbers(read.Text("ITEM_COMMONNV"), ITEM_COMMONNV);
    AddNumbers(read.Text("ITEM_RFNV"), ITEM_RFNV);
    AddNumbers(read.Text("ITEM_LOCKNV"), ITEM_LOCKNV);
    AddNumbers(read.Text("ITEM_EFS_RFNV"), ITEM_EFS_RFNV);
    if (!AddEfsItemPaths(read.Text("ITEM_EFS_RFNV_OVER6W"))) return 0;
    ITEM_CHECKDOWNLOADMODE = read.Number("ITEM_CHECKDOWNLOADMODE");
    ITEM_Autorun_sub_ID = read.Byte("ITEM_Autorun_sub_ID");
    ITEM_Certificatioin_sub_ID = read.Byte("ITEM_Certificatioin_sub_ID");
    ITEM_DVBH_EFS_PATH = read.Text("ITEM_DVBH_EFS_PATH");
    ITEM_DL_armprg = read.Text("ITEM_DL_armprg");
    ITEM_DL_armprg_type_Sahara = read.Number("ITEM_DL_armprg_type_Sahara");
    ITEM_HSUSB = read.Number("ITEM_HSUSB");
    ITEM_trustmode = read.Byte("ITEM_trustmode");
    ITEM_PartitionDL = read.Number("ITEM_PartitionDL");
    if (!AddImages(read.Text("ITEM_DOWNLOAD_FILElIST"), ITEM_DOWNLOAD_FILElIST)) return 0;
    if (!AddImages(read.Text("ITEM_DOWNLOAD_URGFLIELIST"), ITEM_DOWNLOAD_URGFLIELIST)) return 0;
    ITEM_READ_WIFIMAC_DIAGCMD = read.Number("ITEM_READ_WIFIMAC_DIAGCMD");
    if (!IsWifiMacMethod(ITEM_READ_WIFIMAC_DIAGCMD)) {
      Reject(
          Format("ITEM_READ_WIFIMAC_DIAGCMD %d is no Wi-Fi MAC method (0 to 3, or an NV item "
                 "number up to %d)",
                 ITEM_READ_WIFIMAC_DIAGCMD, kLastWifiMacMethod));
      return 0;
    }
    ITEM_UFI = read.Number("ITEM_UFI");
    if (doc.FindElem("ITEM_UFI_CALFILES")) ITEM_UFI_CALFILES = DecimalToInt32(doc.GetData());
    ReadDesignWaits(doc);
    doc.OutOfElem();
    loaded = 1;
  }
  return 1;
}

}  // namespace tandor
