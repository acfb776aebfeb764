/*
 * Turns an error code into the generic "Unknown error" text, which ProtocolCodec::ErrorText
 * returns unless a codec overrides it.
 */
#include "link/protocol_codec.h"

#include "platform/text_format.h"

namespace tandor {

std::string UnknownErrorText(uint32_t code) {
  return Format("Unknown error %u", code);
}

std::string ProtocolCodec::ErrorText(uint32_t code) const {
  return UnknownErrorText(code);
}

}  // namespace tandor
