/*
 * Turns each stop of the guest into a conversation with the debugger. A CPU hook builds a stop
 * reply, Serve sends it and answers packets until one of them resumes the guest or the connection
 * fails, and Apply passes the outcome to the CPU before the hook returns, so the guest stands
 * still while Serve loops. Answer sorts the packets and leaves registers, memory and stop points
 * to helpers, with the register layout fixing numbers and widths. Once detached_ is set, Stopped
 * and InterruptRequested do nothing and the guest runs on alone.
 */
#include "gdb_session.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "target_description.h"

namespace boardsim::debugger {
namespace {

constexpr uint64_t kMostMemoryBytes = 0x800;  // what one `m` answers: 4 KiB of hex
constexpr size_t kHeaderBytes = 4096;

// Hex without a 0x prefix, as the protocol writes addresses; 16 digits and the terminator fit in
// 24 chars.
std::string HexNumber(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  return text;
}

bool StartsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// "ADDR,LENGTH" with hex numbers, and what follows a `:` when WITHDATA.
bool ParseRange(const std::string &text, uint64_t &address, uint64_t &length) {
  // "1000,40" gives address 0x1000 and length 0x40. A bad length can leave the address already
  // written, so the outputs count only when this returns true.
  size_t comma = text.find(',');
  return comma != std::string::npos && ParseHexNumber(std::string_view(text).substr(0, comma), address) &&
         ParseHexNumber(std::string_view(text).substr(comma + 1), length);
}

// A part of DOCUMENT for qXfer: "OFFSET,LENGTH".
std::string Transfer(const std::string &document, const std::string &range) {
  uint64_t offset, length;
  if (!ParseRange(range, offset, length)) return "E01";
  // Also keeps substr in range, which throws for an offset past the end.
  if (offset >= document.size()) return "l";
  std::string part = document.substr(size_t(offset), size_t(length));
  // "m" says more follows, "l" that this is the last part. Of a 5000-byte document, "0,1000" gets
  // 4096 bytes with "m" and "1000,1000" the remaining 904 with "l". Escaping comes after the cut
  // because offsets count unescaped bytes.
  return (offset + part.size() < document.size() ? "m" : "l") + EscapeBinary(part);
}

}  // namespace

// The fault kind decides first; the detail text is searched only for kinds not named here, and
// whatever is left counts as a memory fault.
int SignalOf(const std::string &fault, const std::string &detail) {
  if (fault == "hang") return 24;
  if (fault == "halt" || fault == "calling-convention") return 6;
  if (fault == "misaligned-mmio") return 10;
  if (detail.find("undefined instruction") != std::string::npos) return 4;
  return 11;
}

// The CPU is kept by reference and called again in the destructor, so it must outlive the session.
GdbSession::GdbSession(cpu::GuestCpu &cpu, int socket)
    : cpu_(cpu), layout_(LayoutOf(cpu.arch())), channel_(socket) {
  cpu_.SetDebugger(this);
}

GdbSession::~GdbSession() { cpu_.SetDebugger(nullptr); }

// No stop has happened yet, so nothing is sent first; a `?` gets the initial "S05".
void GdbSession::Begin() { Apply(Serve("")); }

void GdbSession::End(int status) {
  if (!detached_ && channel_.open()) {
    char reply[8];
    // An exit reply holds one byte of status: -1 is sent as ff, 256 as 00.
    std::snprintf(reply, sizeof(reply), "W%02x", status & 0xFF);
    channel_.Send(reply);
  }
  detached_ = true;
  channel_.Close();
}

void GdbSession::Stopped(const cpu::DebugStop &stop) {
  if (detached_) return;
  if (stop.kind == cpu::DebugStop::Kind::kFault) {
    // What the boot's report will say of it, on the debugger's console.
    std::string line = "boardsim: " + stop.fault + ": " + stop.detail + "\n";
    // Console output has to precede the stop reply, since gdb takes `O` packets only while it
    // still waits for the guest to stop.
    channel_.Send("O" + HexBytes(reinterpret_cast<const uint8_t *>(line.data()), line.size()));
  }
  // A change of the images stops the guest only on the way: an interrupt asked for is kept
  // for the next instruction of guest code.
  if (stop.kind != cpu::DebugStop::Kind::kLibraries) channel_.ClearInterrupt();
  Apply(Serve(StopReply(stop)));
}

bool GdbSession::InterruptRequested() { return !detached_ && channel_.PollInterrupt(); }

void GdbSession::ImageLoaded(const std::string &path, uint64_t base) {
  uint8_t headers[kHeaderBytes];
  // Unreadable headers give offset 0, so the image is still listed, at its base address.
  uint64_t first = cpu_.ReadMemory(base, headers, sizeof(headers)) ? FirstSectionOffset(headers) : 0;
  libraries_.Add(base, CompanionPath(path), first);
  // The list is updated before this stop is reported, because the debugger answers the "library"
  // reason by fetching the list anew.
  cpu::DebugStop stop;
  stop.kind = cpu::DebugStop::Kind::kLibraries;
  Stopped(stop);
}

void GdbSession::ImageUnloaded(uint64_t base) {
  libraries_.Remove(base);
  cpu::DebugStop stop;
  stop.kind = cpu::DebugStop::Kind::kLibraries;
  Stopped(stop);
}

std::string GdbSession::StopReply(const cpu::DebugStop &stop) const {
  using Kind = cpu::DebugStop::Kind;
  char signal[4];
  switch (stop.kind) {
    // The swbreak reason may be sent only to a debugger that announced it in qSupported; others
    // get a plain signal 5.
    case Kind::kBreakpoint: return swbreak_ ? "T05swbreak:;thread:1;" : "T05thread:1;";
    case Kind::kStep: return "T05thread:1;";
    case Kind::kInterrupt: return "T02thread:1;";
    case Kind::kLibraries: return "T05library:;thread:1;";
    case Kind::kWatch: {
      const char *reason = stop.access == 'a' ? "awatch" : stop.access == 'r' ? "rwatch" : "watch";
      // A write watched at 0x1000 becomes "T05watch:1000;thread:1;".
      return "T05" + std::string(reason) + ":" + HexNumber(stop.address) + ";thread:1;";
    }
    case Kind::kFault:
      // The signal goes out as two hex digits: 11 is sent as "0b".
      std::snprintf(signal, sizeof(signal), "%02x", SignalOf(stop.fault, stop.detail));
      return "T" + std::string(signal) + "thread:1;";
  }
  return "S05";
}

void GdbSession::Apply(Resume resume) {
  if (resume != Resume::kDetach) {
    // Set on both ways of resuming, so that a continue also ends the stepping of an earlier `s`.
    cpu_.SetStepping(resume == Resume::kStep);
    return;
  }
  // The guest goes on as if no debugger had come.
  detached_ = true;
  cpu_.SetStepping(false);
  // The CPU holds its own stop points, so they are taken back one by one from the copies kept
  // here, before those are cleared; otherwise the guest would go on hitting them with nobody to
  // answer.
  for (uint64_t address : breakpoints_) cpu_.SetBreakpoint(address, false);
  for (const WatchRequest &watch : watches_) cpu_.SetWatchpoint(watch.address, watch.size, watch.reads, watch.writes, false);
  breakpoints_.clear();
  watches_.clear();
  channel_.Close();
}

GdbSession::Resume GdbSession::Serve(const std::string &reply) {
  if (!reply.empty()) {
    // Kept for a later `?`, which asks for the last stop again.
    lastStop_ = reply;
    if (!channel_.Send(reply)) return Resume::kDetach;
  }
  std::string packet;
  while (channel_.Receive(packet)) {
    bool resumes = false;
    Resume resume = Resume::kContinue;
    std::string answer = Answer(packet, resumes, resume);
    if (resumes) {
      // Answered here because Apply closes the channel right after; a `k` has no answer and sends
      // nothing.
      if (resume == Resume::kDetach && !answer.empty()) channel_.Send(answer);
      return resume;
    }
    // An empty answer is sent too: the frame "$#00" tells the debugger that the packet is not
    // supported.
    if (!channel_.Send(answer)) break;
  }
  // A lost connection counts as a detach, so the guest runs on instead of hanging.
  return Resume::kDetach;
}

// Returns the text to send. RESUMES and RESUME change only for packets that end the stop, and then
// Serve sends the text only for a detach.
std::string GdbSession::Answer(const std::string &packet, bool &resumes, Resume &resume) {
  auto resumeWith = [&](Resume how, const char *answer = "") {
    resumes = true;
    resume = how;
    return std::string(answer);
  };
  if (packet.empty()) return "";
  switch (packet[0]) {
    case '?': return lastStop_;
    case 'g': return ReadRegisters();
    case 'G': return WriteRegisters(packet.substr(1));
    case 'p': return ReadRegister(packet.substr(1));
    case 'P': return WriteRegister(packet.substr(1));
    case 'm': return ReadMemory(packet.substr(1));
    case 'M': return WriteMemory(packet.substr(1), false);
    case 'X': return WriteMemory(packet.substr(1), true);
    case 'Z': return SetStopPoint(packet.substr(1), true);
    case 'z': return SetStopPoint(packet.substr(1), false);
    // There is a single thread, number 1, so selecting it or asking whether it lives needs no
    // state.
    case 'H':
    case 'T': return "OK";
    // A signal or address after the letter is ignored: the guest goes on from its current program
    // counter.
    case 'c':
    case 'C': return resumeWith(Resume::kContinue);
    case 's':
    case 'S': return resumeWith(Resume::kStep);
    case 'D': return resumeWith(Resume::kDetach, "OK");
    case 'k': return resumeWith(Resume::kDetach);
    default: break;
  }
  if (StartsWith(packet, "qSupported")) {
    swbreak_ = packet.find("swbreak+") != std::string::npos;
    // PacketSize is in hex, 4096 bytes, which matches the 0x800 bytes of memory that `m` sends as
    // two digits each.
    return "PacketSize=1000;qXfer:features:read+;qXfer:libraries:read+;swbreak+;hwbreak+;vContSupported+";
  }
  if (StartsWith(packet, "qXfer:features:read:target.xml:")) {
    return Transfer(TargetDescription(layout_), packet.substr(std::string("qXfer:features:read:target.xml:").size()));
  }
  if (StartsWith(packet, "qXfer:libraries:read::")) {
    return Transfer(libraries_.Xml(), packet.substr(std::string("qXfer:libraries:read::").size()));
  }
  // Must come after the two objects served above, as it catches every other qXfer request.
  if (StartsWith(packet, "qXfer:")) return "E00";
  if (packet == "qAttached") return "1";
  if (packet == "qC") return "QC1";
  if (packet == "qfThreadInfo") return "m1";
  if (packet == "qsThreadInfo") return "l";
  if (packet == "vCont?") return "vCont;c;C;s;S";
  if (StartsWith(packet, "vCont;")) {
    // With one thread the first action is the one that counts: "vCont;s:1;c" steps.
    char action = packet.size() > 6 ? packet[6] : 'c';
    return resumeWith(action == 's' || action == 'S' ? Resume::kStep : Resume::kContinue);
  }
  if (StartsWith(packet, "vKill")) return resumeWith(Resume::kDetach, "OK");
  return "";
}

std::string GdbSession::ReadRegisters() {
  std::string hex;
  for (const DebugRegister &reg : layout_.registers) {
    // Zeroed first, so a register without an emulator number reads as zeros; 16 bytes hold the
    // widest, a 128-bit vector.
    uint8_t value[16] = {};
    if (reg.id >= 0) cpu_.ReadRegister(reg.id, value);
    hex += HexBytes(value, reg.bits / 8);
  }
  return hex;
}

std::string GdbSession::WriteRegisters(const std::string &hex) {
  std::vector<uint8_t> bytes;
  if (!ParseHexBytes(hex, bytes)) return "E01";
  size_t at = 0;
  for (const DebugRegister &reg : layout_.registers) {
    size_t size = reg.bits / 8;
    // A short packet writes the registers it covers whole and leaves the rest: 264 bytes on
    // aarch64 set x0 to pc.
    if (at + size > bytes.size()) break;
    uint8_t value[16] = {};
    std::copy_n(bytes.begin() + long(at), size, value);
    if (reg.id >= 0) cpu_.WriteRegister(reg.id, value);
    at += size;
  }
  return "OK";
}

std::string GdbSession::ReadRegister(const std::string &number) {
  uint64_t index;
  // The number is hex and indexes the layout: "20" is 32, the program counter on aarch64.
  if (!ParseHexNumber(number, index) || index >= layout_.registers.size()) return "E01";
  const DebugRegister &reg = layout_.registers[index];
  uint8_t value[16] = {};
  if (reg.id >= 0) cpu_.ReadRegister(reg.id, value);
  return HexBytes(value, reg.bits / 8);
}

std::string GdbSession::WriteRegister(const std::string &assignment) {
  size_t equals = assignment.find('=');
  uint64_t index;
  std::vector<uint8_t> bytes;
  if (equals == std::string::npos || !ParseHexNumber(std::string_view(assignment).substr(0, equals), index) ||
      index >= layout_.registers.size() || !ParseHexBytes(assignment.substr(equals + 1), bytes)) {
    return "E01";
  }
  const DebugRegister &reg = layout_.registers[index];
  // The exact width is required, which also keeps the copy within the 16 bytes below.
  if (bytes.size() != reg.bits / 8) return "E01";
  uint8_t value[16] = {};
  std::copy(bytes.begin(), bytes.end(), value);
  if (reg.id >= 0) cpu_.WriteRegister(reg.id, value);
  return "OK";
}

std::string GdbSession::ReadMemory(const std::string &request) {
  uint64_t address, length;
  if (!ParseRange(request, address, length)) return "E01";
  // A longer request gets a shorter answer, which the protocol allows; it also bounds the
  // allocation.
  length = std::min(length, kMostMemoryBytes);
  std::vector<uint8_t> bytes(length);
  if (!cpu_.ReadMemory(address, bytes.data(), bytes.size())) return "E14";
  return HexBytes(bytes.data(), bytes.size());
}

std::string GdbSession::WriteMemory(const std::string &request, bool binary) {
  size_t colon = request.find(':');
  uint64_t address, length;
  if (colon == std::string::npos || !ParseRange(request.substr(0, colon), address, length)) return "E01";
  std::vector<uint8_t> bytes;
  std::string_view data = std::string_view(request).substr(colon + 1);
  if (binary) {
    bytes = UnescapeBinary(data);
  } else if (!ParseHexBytes(data, bytes)) {
    return "E01";
  }
  // LENGTH counts bytes after decoding, so a cut or wrongly escaped packet is refused before
  // memory is touched.
  if (bytes.size() != length) return "E01";
  // A write of no bytes succeeds without reaching the CPU; gdb sends one to find out whether `X`
  // is supported.
  return bytes.empty() || cpu_.WriteMemory(address, bytes.data(), bytes.size()) ? "OK" : "E14";
}

// Z0/Z1 breakpoints (software or hardware: the same here), Z2 write, Z3 read, Z4 access
// watchpoints: "TYPE,ADDR,KIND".
std::string GdbSession::SetStopPoint(const std::string &request, bool on) {
  size_t comma = request.find(',');
  if (comma == std::string::npos || comma != 1) return "E01";
  char type = request[0];
  uint64_t address, kind;
  std::string rest = request.substr(comma + 1);
  size_t extra = rest.find(';');  // conditions the debugger may append: not evaluated here
  if (!ParseRange(rest.substr(0, extra), address, kind)) return "E01";
  if (type == '0' || type == '1') {
    cpu_.SetBreakpoint(address, on);
    if (on) {
      breakpoints_.insert(address);
    } else {
      breakpoints_.erase(address);
    }
    return "OK";
  }
  if (type < '2' || type > '4') return "";
  // Type 2 gives writes only, 3 reads only, 4 both. KIND is the number of bytes watched.
  WatchRequest watch{address, kind, type != '2', type != '3'};
  // "E22" reports a watchpoint the CPU would not set; removing one is answered "OK" either way.
  if (!cpu_.SetWatchpoint(address, kind, watch.reads, watch.writes, on)) return on ? "E22" : "OK";
  if (on) {
    watches_.insert(watch);
  } else {
    watches_.erase(watch);
  }
  return "OK";
}

}  // namespace boardsim::debugger
