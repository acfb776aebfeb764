// Phases of the flows that are still being built. Each returns failure until its own source
// replaces it here.
#include "service/dmss_programmer.h"
#include "service/download_service.h"
#include "service/image_list.h"
#include "service/programmer_entry.h"

namespace tandor {

// --- programmer entry (download-mode switch, Sahara)
int EnterProgrammer(CDownloadService&, PortRecord&) {
  return 0;
}
int EnterDownloadMode(CDownloadService&, PortRecord&) {
  return 0;
}
int SaharaLoadProgrammer(CDownloadService&, int) {
  return 0;
}

// --- DMSS programmer
bool LoadProgrammerDmss(CDownloadService&, int) {
  return false;
}
bool JumpToProgrammer(CDownloadService&, PortRecord&) {
  return false;
}

// --- security mode, partition table, image lists
bool SecurityModeStep(CDownloadService&, int, int32_t) {
  return false;
}
bool PartitionStep(CDownloadService&, int, int32_t) {
  return false;
}
bool SendPartitionTable(CDownloadService&, int, bool) {
  return false;
}
bool WriteMainImageList(CDownloadService&, int) {
  return false;
}
bool DownloadImageList(CDownloadService&, const PortRecord&) {
  return false;
}
bool DownloadBody(CDownloadService&, PortRecord&) {
  return false;
}

}  // namespace tandor
