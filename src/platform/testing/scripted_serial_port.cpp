/*
 * Plays a scripted serial device behind the SerialPort interface. Write takes the next Exchange
 * off script_, records the bytes and any mismatch, and schedules the exchange's reply pieces into
 * pending_ with due times on a 64-bit millisecond count built from the Clock's 32-bit ticks.
 * DeliverDue moves due pieces into received_; QueuedInput, WaitForInput and Read call it before
 * they answer, and WaitForInput and Read pause the clock until the next piece is due or the
 * timeout passes. Open, RaiseDtr, Purge, Write, QueuedInput, WaitForInput and Read each clear
 * last_error_ first, so LastOsError reports only the latest of these calls.
 */
#include "platform/testing/scripted_serial_port.h"

#include <algorithm>
#include <cerrno>

#include "platform/text_format.h"

namespace tandor {

// Each byte becomes two lowercase hex digits, with a space before every byte but the first, so
// there is no trailing space and no bytes give "".
std::string HexText(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += Format("%02x", byte);
  }
  return text;
}

ScriptedSerialPort& ScriptedSerialPort::Expect(Bytes request, Bytes reply, uint32_t delay_ms) {
  return ExpectPieces(std::move(request), {ReplyPiece{delay_ms, std::move(reply)}});
}

ScriptedSerialPort& ScriptedSerialPort::ExpectSilence(Bytes request) {
  return ExpectPieces(std::move(request), {});
}

ScriptedSerialPort& ScriptedSerialPort::ExpectPieces(Bytes request,
                                                     std::vector<ReplyPiece> pieces) {
  // SIZE_MAX as accepted_bytes means Write never treats this exchange as a short write, since no
  // span is longer.
  script_.push_back(Exchange{std::move(request), std::move(pieces), SIZE_MAX});
  return *this;
}

ScriptedSerialPort& ScriptedSerialPort::ExpectShortWrite(Bytes request, size_t accepted_bytes) {
  // A short-write exchange has no reply; Write returns accepted_bytes with a write timeout error
  // only when that is below the written size, and otherwise treats it as a silent exchange.
  script_.push_back(Exchange{std::move(request), {}, accepted_bytes});
  return *this;
}

void ScriptedSerialPort::Deliver(Bytes bytes, uint32_t delay_ms) {
  Schedule({ReplyPiece{delay_ms, std::move(bytes)}});
}

uint64_t ScriptedSerialPort::Now() {
  const uint32_t tick = clock_.TickCount();
  // The first call only takes the tick as its base, so now_ms_ counts from 0 at that call rather
  // than from the clock's own tick value.
  if (ticks_started_) now_ms_ += ElapsedMs(last_tick_, tick);
  ticks_started_ = true;
  last_tick_ = tick;
  return now_ms_;
}

void ScriptedSerialPort::Schedule(const std::vector<ReplyPiece>& pieces) {
  // Delays add up from now: pieces {1, a} and {5, b} scheduled at 100 are due at 101 and 106; the
  // stable sort merges them with pieces already pending and keeps equal due times in the order
  // they were scheduled.
  uint64_t due = Now();
  for (const ReplyPiece& piece : pieces) {
    due += piece.delay_ms;
    pending_.push_back(Pending{due, piece.bytes});
  }
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& a, const Pending& b) { return a.due_ms < b.due_ms; });
}

void ScriptedSerialPort::DeliverDue() {
  const uint64_t now = Now();
  // pending_ is sorted by due time, so the first piece not yet due ends the loop.
  while (!pending_.empty() && pending_.front().due_ms <= now) {
    received_.insert(received_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
    pending_.pop_front();
  }
}

bool ScriptedSerialPort::Open(int com_number) {
  last_error_ = {};
  if (!open_succeeds_) {
    last_error_ = OsError{"open", ENOENT};
    return false;
  }
  open_ = true;
  opened_com_number_ = com_number;
  ++open_count_;
  return true;
}

bool ScriptedSerialPort::RaiseDtr() {
  last_error_ = {};
  if (!open_ || !dtr_supported_) return false;
  dtr_raised_ = true;
  return true;
}

bool ScriptedSerialPort::Purge(uint32_t flags) {
  last_error_ = {};
  if (!open_) return false;
  purges_.push_back(flags);
  // Due pieces are delivered before the clear, so the purge discards everything arrived by now,
  // while pieces due later still arrive afterwards.
  if ((flags & (kPurgeRxAbort | kPurgeRxClear)) != 0) {
    DeliverDue();
    received_.clear();
  }
  return true;
}

size_t ScriptedSerialPort::Write(std::span<const uint8_t> bytes) {
  last_error_ = {};
  if (!open_) return 0;
  writes_.emplace_back(bytes.begin(), bytes.end());
  if (script_.empty()) {
    // With the script used up, the write is still recorded and reported as fully written, and
    // nothing answers it.
    mismatches_.push_back("unexpected write: " + HexText(bytes));
    return bytes.size();
  }
  Exchange exchange = std::move(script_.front());
  script_.pop_front();
  // An empty expected request matches any write; a mismatch is only noted, and the exchange's
  // reply is still scheduled.
  if (!exchange.request.empty() && !std::ranges::equal(exchange.request, bytes)) {
    mismatches_.push_back("expected " + HexText(exchange.request) + "\n     got " + HexText(bytes));
  }
  if (exchange.accepted_bytes < bytes.size()) {
    last_error_ = OsError{"write", ETIMEDOUT};
    return exchange.accepted_bytes;
  }
  Schedule(exchange.reply);
  return bytes.size();
}

size_t ScriptedSerialPort::QueuedInput() {
  last_error_ = {};
  if (!open_) return 0;
  DeliverDue();
  return received_.size();
}

void ScriptedSerialPort::AwaitNextPiece(uint32_t timeout_ms) {
  DeliverDue();
  if (!received_.empty()) return;
  uint64_t wait_ms = timeout_ms;
  // The pause stops at the earliest pending piece when it comes first: a timeout of 500 with a
  // piece due in 20 ms pauses 20.
  if (!pending_.empty()) wait_ms = std::min(wait_ms, pending_.front().due_ms - Now());
  clock_.Pause(static_cast<uint32_t>(wait_ms));
  DeliverDue();
}

size_t ScriptedSerialPort::WaitForInput(uint32_t timeout_ms) {
  last_error_ = {};
  if (!open_) return 0;
  AwaitNextPiece(timeout_ms);
  return received_.size();
}

size_t ScriptedSerialPort::Read(std::span<uint8_t> buffer) {
  last_error_ = {};
  if (!open_ || buffer.empty()) return 0;
  // The failure comes before any waiting or taking, so queued bytes stay in received_ and
  // QueuedInput still counts them.
  if (reads_fail_) {
    last_error_ = OsError{"read", EIO};
    return 0;
  }
  // Read waits up to kReadTimeoutMs for something, then takes what fits: 10 bytes queued and a
  // 4-byte buffer return 4 and leave 6.
  AwaitNextPiece(SerialLinkSettings::kReadTimeoutMs);
  const size_t count = std::min(buffer.size(), received_.size());
  std::copy_n(received_.begin(), count, buffer.begin());
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

}  // namespace tandor
